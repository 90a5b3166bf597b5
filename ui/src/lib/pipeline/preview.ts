// The live preview: every style change renders a fresh proxy with the subtitles
// burnt in. Edits are debounced, every render is a numbered job, and only the
// newest job may change what the user sees.
import { buildAssScriptSteps } from '../model/ass';
import { runSliced } from '../model/steps';
import { page, type PageState } from '../model/state.svelte';
import { browserFrames, core, errorText, mark, waitFrames, type Core, type Frames } from '../platform/core';
import { transport } from '../interaction/transport';

export const PREVIEW_DEBOUNCE_MS = 250;
/** How far before the end a resumed position is placed at most. */
export const RESUME_END_MARGIN = 0.05;

export type PreviewPlatform = Pick<Core, 'writeAss' | 'renderProxy' | 'tempDir' | 'convertFileSrc'>;

export class Preview {
  private debounce: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly state: PageState,
    private readonly platform: PreviewPlatform = core,
    private readonly setShuttle: (rate: number) => void = (r) => transport.setShuttle(r),
    private readonly frames: Frames = browserFrames,
  ) {}

  /** The model's change listener: one render 250 ms after the last change. */
  schedulePreview(): void {
    if (!this.state.hasSession) return;
    if (this.debounce !== null) clearTimeout(this.debounce);
    this.debounce = setTimeout(() => {
      this.debounce = null;
      void this.renderPreview();
    }, PREVIEW_DEBOUNCE_MS);
  }

  /** One render job; resolves when it has published, failed or been superseded. */
  async renderPreview(): Promise<void> {
    const s = this.state;
    if (!s.hasSession) return;
    const n = ++s.previewJob;
    s.rendering = true;
    const t0 = s.playhead;
    const p0 = s.shuttleRate > 0;
    await waitFrames(this.frames, 2);
    // A newer job owns the overlay and the outcome; leave everything to it.
    if (s.previewJob !== n) return;
    try {
      mark('vorlint:script-building');
      // In slices, as the intake reads: tens of megabytes for a long film.
      const script = await runSliced(buildAssScriptSteps(s.cues, s.baseStyle, s.videoWidth, s.videoHeight));
      if (s.previewJob !== n) return;
      mark('vorlint:script-built');
      const dir = await this.getTempDir();
      const assPath = `${dir}/vorlint_${n}.ass`;
      const proxyPath = `${dir}/vorlint_proxy_${n}.mp4`;
      await this.platform.writeAss({ content: script, outPath: assPath });
      mark('vorlint:script-written');
      await this.platform.renderProxy({ video: s.videoPath, ass: assPath, outMp4: proxyPath });
      mark('vorlint:proxy-rendered');
      if (s.previewJob !== n) return;
      s.proxyUrl = `${this.platform.convertFileSrc(proxyPath)}?v=${n}`;
      s.pendingResume = { time: t0, play: p0 };
    } catch (e) {
      if (s.previewJob === n) s.errorMessage = errorText(e);
    } finally {
      if (s.previewJob === n) s.rendering = false;
    }
  }

  /** The temporary directory, asked of the shell once and then kept. */
  async getTempDir(): Promise<string> {
    if (this.state.tempDirPath === '') this.state.tempDirPath = await this.platform.tempDir();
    return this.state.tempDirPath;
  }

  /** The video element's "loadeddata": restore the position and play state the user
   *  had when the job started. */
  onPreviewLoaded(): void {
    const s = this.state;
    const video = s.videoElement;
    if (!video) return;
    const resume = s.pendingResume;
    if (!resume) return;
    video.currentTime = Math.min(resume.time, Math.max(0, s.duration - RESUME_END_MARGIN));
    s.playhead = video.currentTime;
    if (resume.play) this.setShuttle(1);
    s.pendingResume = null;
  }

  /** Drops a pending debounced render (the page is going away). */
  dispose(): void {
    if (this.debounce !== null) clearTimeout(this.debounce);
    this.debounce = null;
  }
}

export const preview = new Preview(page);
