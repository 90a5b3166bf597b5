// Reading SRT text and writing the ASS script for cue lists of growing size:
// both run on every intake and every render, a single pass each.
import { buildAssScript } from '../src/lib/model/ass';
import type { Cue } from '../src/lib/model/cue';
import { parseSrt } from '../src/lib/model/srt';
import { defaultStyle } from '../src/lib/model/style';

function stamp(ms: number): string {
  const p = (n: number, w = 2) => String(n).padStart(w, '0');
  return `${p(Math.floor(ms / 3_600_000))}:${p(Math.floor(ms / 60_000) % 60)}:${p(Math.floor(ms / 1000) % 60)},${p(ms % 1000, 3)}`;
}

/** An SRT file of `count` two-line cues, 2.5 s each with 0.5 s gaps, CR LF line ends. */
export function generateSrt(count: number): string {
  const blocks: string[] = [];
  for (let i = 0; i < count; i++) {
    const start = i * 3000;
    blocks.push(
      `${i + 1}\r\n${stamp(start)} --> ${stamp(start + 2500)}\r\n` +
        `Repliken nummer ${i + 1}, med {klammer} och <i>kursiv</i> text\r\noch en andra rad här`,
    );
  }
  return blocks.join('\r\n\r\n') + '\r\n';
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

export interface Timing {
  median: number;
  /** The fastest run: the least disturbed by other work on a shared machine. */
  min: number;
}

/** A full collection before each timed run (where the engine offers one), so that a
 *  run pays for its own garbage and not for the previous runs'. */
const collect: () => void = (globalThis as { gc?: () => void }).gc ?? (() => {});

function measure(runs: number, fn: () => unknown): Timing {
  for (let i = 0; i < 3; i++) fn(); // warm-up: let the JIT settle
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    collect();
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  return { median: median(times), min: Math.min(...times) };
}

export function run(sizes = [100, 1_000, 10_000], runs = 31): Array<{ cues: number; parse: Timing; build: Timing }> {
  const rows = [];
  for (const count of sizes) {
    const text = generateSrt(count);
    const parsed = parseSrt(text);
    if (parsed.length !== count) throw new Error(`expected ${count} cues, got ${parsed.length}`);
    const cues: Cue[] = parsed.map((c, i) => ({ ...c, o: i % 7 === 0 ? { size: 50, plateOn: false } : {} }));
    const base = defaultStyle();
    rows.push({
      cues: count,
      parse: measure(runs, () => parseSrt(text)),
      build: measure(runs, () => buildAssScript(cues, base, 1920, 1080)),
    });
  }
  return rows;
}
