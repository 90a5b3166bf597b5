// Fits the window's height to the page: a burst of triggers within 120 ms gives
// one resize; the width stays as it is.
import { core, type Core } from '../platform/core';

export const AUTO_HEIGHT_DELAY_MS = 120;
export const MIN_WINDOW_HEIGHT = 480;
export const MAX_WINDOW_HEIGHT = 1400;
/** Breathing room below the content. */
export const HEIGHT_SLACK = 16;

/** The rendered height of the bar and the full scroll height of the body, in page
 *  pixels; null when either element is missing. */
export type MeasureLayout = () => { barHeight: number; bodyScrollHeight: number } | null;

/** Reads `.bar` and `.body` from the document. */
export const measureDocument: MeasureLayout = () => {
  if (typeof document === 'undefined') return null;
  const bar = document.querySelector('.bar');
  const body = document.querySelector('.body');
  if (!bar || !body) return null;
  return { barHeight: bar.getBoundingClientRect().height, bodyScrollHeight: body.scrollHeight };
};

export type WindowService = Pick<Core, 'innerSize' | 'scaleFactor' | 'setSize'>;

export class AutoHeight {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly win: WindowService = core,
    private readonly measure: MeasureLayout = measureDocument,
  ) {}

  /** Asks for a fit 120 ms from now, replacing a pending one. */
  scheduleAutoHeight(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.fit();
    }, AUTO_HEIGHT_DELAY_MS);
  }

  /** Once when the page starts. */
  onStart(): void {
    this.scheduleAutoHeight();
  }

  /** `hasSession` changed: the drop zone and the editor swapped. */
  onSessionChange(): void {
    this.scheduleAutoHeight();
  }

  /** `selection` changed. */
  onSelectionChange(): void {
    this.scheduleAutoHeight();
  }

  /** The shown value of `plateOn` changed. */
  onPlateShownChange(): void {
    this.scheduleAutoHeight();
  }

  /** The preview video's "loadeddata", after the preview's own handler. */
  onVideoLoaded(): void {
    this.scheduleAutoHeight();
  }

  private async fit(): Promise<void> {
    const m = this.measure();
    if (!m) return;
    const wanted = Math.ceil(m.barHeight + m.bodyScrollHeight) + HEIGHT_SLACK;
    try {
      const [inner, scale] = await Promise.all([this.win.innerSize(), this.win.scaleFactor()]);
      const width = inner.width / scale;
      const height = Math.min(Math.max(wanted, MIN_WINDOW_HEIGHT), MAX_WINDOW_HEIGHT);
      await this.win.setSize(width, height);
    } catch {
      // The shell's answer is not used; a refused resize leaves the window as it is.
    }
  }
}

export const autoHeight = new AutoHeight();
