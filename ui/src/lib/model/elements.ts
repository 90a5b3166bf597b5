// The few members of page elements that the logic uses. Real elements satisfy
// these interfaces; tests pass small fakes.

/** The preview player (a muted video element). */
export interface VideoElementLike {
  currentTime: number;
  playbackRate: number;
  /** Its completion is never awaited; a refusal is ignored. */
  play(): unknown;
  pause(): void;
}

/** The timeline's track: a horizontally scrolled box whose first child is the content. */
export interface TimelineTrackLike {
  scrollLeft: number;
  /** The visible width. */
  readonly clientWidth: number;
  getBoundingClientRect(): { left: number };
  /** The content (`tl-content`), whose width is `zoom` × the track's. */
  readonly firstElementChild: { getBoundingClientRect(): { width: number } } | null;
}
