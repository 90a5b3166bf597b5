// The editor's time formats. Fields of two digits are padded to at least two;
// larger values are printed in full.
import { roundHalfUp } from './ass';

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/** HH:MM:SS:FF: frames counted at the true rate and grouped into seconds of
 *  round(fps) frames, without drop-frame correction. */
export function formatFrameTimecode(t: number, fps: number): string {
  const frames = roundHalfUp(Math.max(0, t) * fps);
  const n = Number.isFinite(frames) && frames > 0 ? frames : 0;
  // Below 0.5 fps round(fps) is 0; one frame per second keeps the grouping defined
  // and continues the rule of rates just above it (base 1).
  const base = Math.max(1, roundHalfUp(fps) || 0);
  const ff = n % base;
  const s = (n - ff) / base;
  return `${pad2(Math.floor(s / 3600))}:${pad2(Math.floor(s / 60) % 60)}:${pad2(s % 60)}:${pad2(ff)}`;
}

/** m:ss for the timeline's clock; minutes do not wrap into hours. */
export function formatClock(t: number): string {
  return `${Math.floor(t / 60)}:${pad2(Math.floor(t % 60))}`;
}

/** 00:MM:SS for cue tooltips and the scope tag; the hour field is always 00. */
export function formatCueTime(t: number): string {
  return `00:${pad2(Math.floor(t / 60))}:${pad2(Math.floor(t % 60))}`;
}

/** The stage's frame-rate badge: two decimals and " fps". */
export function fpsBadge(fps: number): string {
  return `${fps.toFixed(2)} fps`;
}
