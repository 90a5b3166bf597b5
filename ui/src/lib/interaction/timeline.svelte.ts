// The timeline: selecting cues, seeking and scrubbing on the track, zooming
// about a point, panning, and keeping the playhead in view while zoomed.
import { browserFrames, type Frames } from '../platform/core';
import { roundHalfUp } from '../model/ass';
import type { Cue } from '../model/cue';
import { clearSelection, cuePosition, earliestSelected } from '../model/editing';
import { page, type PageState } from '../model/state.svelte';
import { formatCueTime } from '../model/timecode';
import { transport } from './transport';

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 200;
/** One wheel notch. */
export const WHEEL_ZOOM = 1.18;
/** One press of "+" or "−". */
export const BUTTON_ZOOM = 1.4;
/** Narrowest cue bar, percent of the content, so every cue stays clickable. */
export const MIN_SEGMENT_PERCENT = 0.3;

export interface SelectModifiers {
  shiftKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
}

export interface PointerLike {
  clientX: number;
  button: number;
  preventDefault(): void;
}

export interface WheelLike {
  clientX: number;
  deltaY: number;
  shiftKey: boolean;
  preventDefault(): void;
}

export class Timeline {
  /** A middle or right press on the track is being dragged (the grabbing look). */
  panning = $state(false);
  /** A left press on empty track is being dragged. */
  scrubbing = $state(false);
  /** The track's scroll offset as last set or seen: what part of the content
   *  is drawn follows it. */
  viewLeft = $state(0);
  private panStartX = 0;
  private panStartScroll = 0;
  private zoomFrame: unknown = null;
  private pendingCorrection: { f: number; anchorX: number } | null = null;

  constructor(
    private readonly state: PageState,
    private readonly seekTo: (seconds: number) => void,
    private readonly frames: Frames = browserFrames,
  ) {}

  /** A press (any button) on a cue's bar. */
  selectCue(cue: Cue, mods: SelectModifiers): void {
    const s = this.state;
    const cues = s.cues;
    const p = cuePosition(cues, cue.index);
    if (p < 0) return;
    const a = s.selectionAnchor === null ? -1 : cuePosition(cues, s.selectionAnchor);
    if (mods.shiftKey && a >= 0) {
      const next = new Set<number>();
      for (let i = Math.min(a, p); i <= Math.max(a, p); i++) next.add(cues[i].index);
      s.selection = next;
    } else if (mods.metaKey || mods.ctrlKey) {
      const next = new Set(s.selection);
      if (next.has(cue.index)) next.delete(cue.index);
      else next.add(cue.index);
      s.selection = next;
      s.selectionAnchor = cue.index;
    } else {
      // A plain press, or Shift with no anchor (or one that names no cue any more).
      s.selection = new Set([cue.index]);
      s.selectionAnchor = cue.index;
    }
    const first = earliestSelected(s);
    if (first) this.seekTo((first.start + first.end) / 2);
  }

  /** The time under the pointer, 0..duration; 0 without a track. */
  timeAtPointer(e: Pick<PointerLike, 'clientX'>): number {
    const track = this.state.timelineElement;
    if (!track) return 0;
    const width = contentWidth(track);
    if (!(width > 0)) return 0;
    const x = track.scrollLeft + (e.clientX - track.getBoundingClientRect().left);
    const fraction = Math.min(Math.max(x / width, 0), 1);
    return fraction * this.state.duration;
  }

  setZoom(z: number): void {
    this.state.zoom = Math.min(Math.max(z, MIN_ZOOM), MAX_ZOOM);
  }

  /** Zooms while keeping the content point under `anchorX` (px from the track's left
   *  edge) in place; the scroll correction waits one frame for the new width. */
  zoomAround(factor: number, anchorX: number): void {
    const track = this.state.timelineElement;
    if (!track) return;
    // Several steps can come within one frame (a fast wheel): the previous step's
    // correction is applied now, so this step starts from where the user sees it.
    this.flushZoomCorrection();
    const width = contentWidth(track);
    const f = width > 0 ? (track.scrollLeft + anchorX) / width : 0;
    this.setZoom(this.state.zoom * factor);
    this.pendingCorrection = { f, anchorX };
    this.zoomFrame = this.frames.request(() => {
      this.zoomFrame = null;
      this.flushZoomCorrection();
    });
  }

  private flushZoomCorrection(): void {
    if (this.zoomFrame !== null) this.frames.cancel(this.zoomFrame);
    this.zoomFrame = null;
    const pending = this.pendingCorrection;
    this.pendingCorrection = null;
    const track = this.state.timelineElement;
    if (pending && track) this.scrollTrack(pending.f * contentWidth(track) - pending.anchorX);
  }

  /** The zoom buttons: zoom about the middle of the visible track. */
  zoomBy(factor: number): void {
    const track = this.state.timelineElement;
    if (!track) {
      this.setZoom(this.state.zoom * factor);
      return;
    }
    this.zoomAround(factor, track.clientWidth / 2);
  }

  zoomFit(): void {
    if (this.zoomFrame !== null) this.frames.cancel(this.zoomFrame);
    this.zoomFrame = null;
    this.pendingCorrection = null;
    this.state.zoom = 1;
    this.scrollTrack(0);
  }

  /** Sets the track's scroll offset (the web view keeps it in range) and notes
   *  the offset it took at once, so the bars for it are drawn in the same frame. */
  scrollTrack(x: number): void {
    const track = this.state.timelineElement;
    if (!track) return;
    track.scrollLeft = x;
    this.viewLeft = track.scrollLeft;
  }

  /** Keeps the playhead within the middle 80 % of the visible track while zoomed;
   *  call whenever `playhead`, `zoom` or `duration` changes. */
  followPlayhead(): void {
    const s = this.state;
    const track = s.timelineElement;
    if (s.zoom <= 1 || !track || !(s.duration > 0)) return;
    const x = (s.playhead / s.duration) * contentWidth(track);
    const v = track.clientWidth;
    const left = track.scrollLeft;
    if (x < left + 0.1 * v || x > left + 0.9 * v) this.scrollTrack(x - v / 2);
  }

  /** A press on the track outside the cue bars. */
  trackPointerDown(e: PointerLike): void {
    if (e.button === 1 || e.button === 2) {
      e.preventDefault();
      this.panning = true;
      this.panStartX = e.clientX;
      this.panStartScroll = this.state.timelineElement?.scrollLeft ?? 0;
      return;
    }
    if (this.state.selection.size !== 0) clearSelection(this.state);
    this.scrubbing = true;
    this.seekTo(this.timeAtPointer(e));
  }

  trackPointerMove(e: Pick<PointerLike, 'clientX'>): void {
    if (this.panning) {
      this.scrollTrack(this.panStartScroll - (e.clientX - this.panStartX));
    } else if (this.scrubbing) {
      this.seekTo(this.timeAtPointer(e));
    }
  }

  /** Release, or the pointer leaving the track: drags end (the pointer is not captured). */
  trackPointerEnd(): void {
    this.panning = false;
    this.scrubbing = false;
  }

  trackWheel(e: WheelLike): void {
    e.preventDefault();
    const track = this.state.timelineElement;
    if (e.shiftKey) {
      if (track) this.scrollTrack(track.scrollLeft + e.deltaY);
      return;
    }
    if (!track) return;
    const factor = e.deltaY < 0 ? WHEEL_ZOOM : 1 / WHEEL_ZOOM;
    this.zoomAround(factor, e.clientX - track.getBoundingClientRect().left);
  }
}

function contentWidth(track: NonNullable<PageState['timelineElement']>): number {
  return track.firstElementChild?.getBoundingClientRect().width ?? 0;
}

/** Left edge and width of a cue's bar, percent of the content. Cues beyond the end
 *  are laid out past it and not clamped. */
export function segmentGeometry(cue: Pick<Cue, 'start' | 'end'>, duration: number): { left: number; width: number } {
  if (!(duration > 0)) return { left: 0, width: MIN_SEGMENT_PERCENT };
  return {
    left: (cue.start / duration) * 100,
    width: Math.max(((cue.end - cue.start) / duration) * 100, MIN_SEGMENT_PERCENT),
  };
}

/** Where the progress bar ends and the playhead line stands, percent of the content. */
export function playheadPercent(playhead: number, duration: number): number {
  return duration > 0 ? (playhead / duration) * 100 : 0;
}

/**
 * A share of the content's width (percent) moved to the nearest device pixel of
 * a content `width` CSS pixels wide; unchanged while the width is not known. The
 * playhead and the progress bar take their place from it, so that in a long
 * film at zoom 1, where they move less than a pixel between frames, most frames
 * leave them where they are and the web view has nothing to repaint.
 */
export function snapToPixels(percent: number, width: number, pixelRatio: number): number {
  const pixels = width * pixelRatio;
  if (!(pixels > 0)) return percent;
  return (Math.round((percent / 100) * pixels) / pixels) * 100;
}

/** A cue bar's tooltip, e.g. 00:01:05 – 00:01:08. */
export function cueTooltip(cue: Pick<Cue, 'start' | 'end'>): string {
  return `${formatCueTime(cue.start)} – ${formatCueTime(cue.end)}`;
}

/** The selection hint in the time row; `multiKey` is the system's name for the
 *  key that adds to the selection. */
export function selectionHint(count: number, multiKey: string): string {
  if (count === 0) return `Klicka väljer · ${multiKey} flera · Shift intervall`;
  if (count === 1) return '1 segment markerat';
  return `${count} segment markerade`;
}

/** The zoom level between the buttons, e.g. 140%. */
export function zoomLabel(zoom: number): string {
  return `${roundHalfUp(zoom * 100)}%`;
}

export function zoomOutDisabled(zoom: number): boolean {
  return zoom <= MIN_ZOOM + 0.001;
}

export function zoomInDisabled(zoom: number): boolean {
  return zoom >= MAX_ZOOM - 0.001;
}

export const timeline = new Timeline(page, (t) => transport.seekTo(t));
