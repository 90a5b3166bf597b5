// A tolerant, line-based SubRip reader: every block with a usable timing line
// becomes a cue, everything else is dropped without a message.
import type { ParsedCue } from './cue';
import { runToEnd, type Steps } from './steps';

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
  return runToEnd(parseSrtSteps(text));
}

/** Blocks read between two yields. */
const BLOCKS_PER_STEP = 512;

/** `parseSrt` as steps, each cue passed through `make` as it is read (the page's
 *  intake gives each its override map there). */
export function* parseSrtSteps<C = ParsedCue>(
  text: string,
  make: (cue: ParsedCue) => C = (cue) => cue as C,
): Steps<C[]> {
  const cues: C[] = [];
  const clean = text.replaceAll('\r', '');
  const separator = /\n{2,}/g;
  let count = 0;
  let from = 0;
  for (let blocks = 1; ; blocks++) {
    // The blocks are what clean.split(/\n{2,}/) gives, found one at a time.
    const sep = separator.exec(clean);
    const block = clean.slice(from, sep ? sep.index : clean.length);
    const cue = readBlock(block, count);
    if (cue) {
      cues.push(make(cue));
      count++;
    }
    if (!sep) return cues;
    from = sep.index + sep[0].length;
    if (blocks % BLOCKS_PER_STEP === 0) yield;
  }
}

/** The cue of one block, numbered `index`, or null when the block has no usable timing. */
function readBlock(block: string, index: number): ParsedCue | null {
  const arrow = block.indexOf('-->');
  if (arrow < 0) return null;
  const lineStart = block.lastIndexOf('\n', arrow) + 1;
  let lineEnd = block.indexOf('\n', arrow);
  if (lineEnd < 0) lineEnd = block.length;
  const m = TIMING_RE.exec(block.slice(lineStart, lineEnd));
  if (!m) return null;
  // Each stamp read as parseSrtTime reads it, straight from the match.
  const start = stampSeconds(m[1], m[2], m[3], m[4]);
  const end = stampSeconds(m[5], m[6], m[7], m[8]);
  // A stamp with hundreds of digits reads as Infinity; such a cue has no place
  // on a timeline or in a script, so it is dropped like any other unusable timing.
  if (!Number.isFinite(end) || !(end > start)) return null;
  let body = block.slice(lineEnd + 1);
  if (body.endsWith('\n')) body = body.slice(0, -1);
  return { index, start, end, text: body };
}
