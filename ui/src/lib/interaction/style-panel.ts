// Logic of the style panel: the guide over the video while a slider moves,
// and the scope tag that says what an edit changes.
import { effectiveValue, selectedCues } from '../model/editing';
import { page, type Guide, type PageState } from '../model/state.svelte';
import { formatCueTime } from '../model/timecode';

/** The guide stays this long after the last slider movement. */
export const GUIDE_MS = 500;

export class StylePanel {
  private hideTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly state: PageState) {}

  /** Shows the guide for the values in effect after the edit just applied; it
   *  vanishes 500 ms after the last call. */
  showGuide(kind: Guide['kind']): void {
    this.state.guide = {
      kind,
      y: effectiveValue(this.state, 'y'),
      size: effectiveValue(this.state, 'size'),
    };
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = setTimeout(() => {
      this.hideTimer = null;
      this.state.guide = null;
    }, GUIDE_MS);
  }

  /** Hides the guide at once (the editor view is going away). */
  dispose(): void {
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
    this.state.guide = null;
  }
}

export interface ScopeTag {
  /** A plain tag (look `global`) or a button that clears the selection (look `sel-active`). */
  clickable: boolean;
  text: string;
}

/** The scope tag in the panel's head. */
export function scopeTag(state: PageState): ScopeTag {
  // Counts the selected cues that exist, so an index that names no cue never breaks it.
  const selected = selectedCues(state);
  if (selected.length === 0) return { clickable: false, text: 'Redigerar grundstil' };
  if (selected.length === 1) {
    const cue = selected[0];
    return {
      clickable: true,
      text: `Redigerar ${formatCueTime(cue.start)} – ${formatCueTime(cue.end)}  ✕`,
    };
  }
  return { clickable: true, text: `Redigerar ${selected.length} segment  ✕` };
}

export interface GuideGeometry {
  kind: Guide['kind'];
  /** The guide's bottom edge, percent of the stage's height from its bottom. */
  bottomPercent: number;
  /** The size box's height, percent of the stage's height (0 for the height line). */
  heightPercent: number;
  /** The label, e.g. 10% or 44px. */
  label: string;
}

/** Where a guide sits on the 16 : 9 stage: the same 4 % margins and 92 % band as
 *  the script's positions, so the line marks the text's bottom edge. */
export function guideGeometry(guide: Guide, videoHeight: number): GuideGeometry {
  const bottomPercent = 4 + (guide.y / 100) * 92;
  if (guide.kind === 'height') {
    return { kind: 'height', bottomPercent, heightPercent: 0, label: `${guide.y}%` };
  }
  return {
    kind: 'size',
    bottomPercent,
    heightPercent: videoHeight > 0 ? (guide.size / videoHeight) * 100 : 0,
    label: `${guide.size}px`,
  };
}

export const stylePanel = new StylePanel(page);
