// A tolerant, line-based SubRip reader: every block with a usable timing line
// becomes a cue, everything else is dropped without a message.
import type { ParsedCue } from './cue';

// A stamp is hours:minutes:seconds followed by a comma or full stop and a digit
// count of milliseconds. The look-behind only makes a match start where a run of
// digits starts (which is where the leftmost match starts anyway); it keeps a long
// run of digits from costing quadratic time.
const STAMP = String.raw`(\d+):(\d+):(\d+)[,.](\d+)`;
const STAMP_RE = new RegExp(String.raw`(?<!\d)` + STAMP);
/** Two stamps around the arrow; the groups are the eight numbers. */
const TIMING_RE = new RegExp(String.raw`(?<!\d)` + STAMP + String.raw`\s*-->\s*` + STAMP);

function stampSeconds(h: string, min: string, s: string, frac: string): number {
  return Number(h) * 3600 + Number(min) * 60 + Number(s) + Number(frac) / 1000;
}

/** Seconds of the first time stamp in `text`, or null when it holds none. The digits
 *  after the separator count milliseconds whatever their number (",5" is 5 ms). */
export function parseSrtTime(text: string): number | null {
  const m = STAMP_RE.exec(text.trim());
  return m ? stampSeconds(m[1], m[2], m[3], m[4]) : null;
}

/** The cues of an SRT text, in file order, indexed 0..n-1. Never throws.
 *
 *  Blocks are separated by runs of two or more LF (after every CR is removed). In a
 *  block the first line holding "-->" must hold the timing; the lines after it are
 *  the text, the lines before it are dropped. Empty lines can only stand at a
 *  block's ends, so the text is sliced out in one piece instead of line by line. */
export function parseSrt(text: string): ParsedCue[] {
  const cues: ParsedCue[] = [];
  const clean = text.replaceAll('\r', '');
  for (const block of clean.split(/\n{2,}/)) {
    const arrow = block.indexOf('-->');
    if (arrow < 0) continue;
    const lineStart = block.lastIndexOf('\n', arrow) + 1;
    let lineEnd = block.indexOf('\n', arrow);
    if (lineEnd < 0) lineEnd = block.length;
    const m = TIMING_RE.exec(block.slice(lineStart, lineEnd));
    if (!m) continue;
    // Each stamp read as parseSrtTime reads it, straight from the match.
    const start = stampSeconds(m[1], m[2], m[3], m[4]);
    const end = stampSeconds(m[5], m[6], m[7], m[8]);
    // A stamp with hundreds of digits reads as Infinity; such a cue has no place
    // on a timeline or in a script, so it is dropped like any other unusable timing.
    if (!Number.isFinite(end) || !(end > start)) continue;
    let body = block.slice(lineEnd + 1);
    if (body.endsWith('\n')) body = body.slice(0, -1);
    cues.push({ index: cues.length, start, end, text: body });
  }
  return cues;
}
