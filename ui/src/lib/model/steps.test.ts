import { describe, expect, test } from 'vitest';
import { buildAssScript, buildAssScriptSteps, escapeAssText, formatAssTime } from './ass';
import type { Cue } from './cue';
import { parseSrt, parseSrtSteps } from './srt';
import { runSliced, runToEnd } from './steps';
import { defaultStyle } from './style';

/** A file as long-film users drop it: CRLF and LF blocks, numbers missing, blank
 *  runs of CR and LF between blocks, blocks without a usable timing, non-Latin text. */
function generatedSrt(count: number): string {
  const parts: string[] = ['\uFEFF'];
  for (let i = 0; i < count; i++) {
    const s = i * 1.25;
    const stamp = (t: number) =>
      `${String(Math.floor(t / 3600)).padStart(2, '0')}:${String(Math.floor(t / 60) % 60).padStart(2, '0')}:` +
      `${String(Math.floor(t) % 60).padStart(2, '0')},${String(Math.round((t % 1) * 1000)).padStart(3, '0')}`;
    const nl = i % 3 === 0 ? '\r\n' : '\n';
    const number = i % 7 === 0 ? '' : `${i + 1}${nl}`;
    const timing = i % 97 === 0 ? `${stamp(s)} --> ${stamp(s)}` : `${stamp(s)} --> ${stamp(s + 1)}`;
    const text = i % 5 === 0 ? `ord {${i}}${nl}rad två \\ ✓` : `ord ${i}`;
    parts.push(number + timing + nl + text + (i % 11 === 0 ? `${nl}\r${nl}\r\n` : `${nl}${nl}`));
  }
  return parts.join('');
}

/** Runs sliced with a clock that moves 1 ms per look, so every few steps pause. */
async function slicedWithPauses<T>(steps: Generator<void, T, void>): Promise<{ value: T; pauses: number }> {
  let clock = 0;
  let pauses = 0;
  const value = await runSliced(
    steps,
    2,
    () => clock++,
    async () => {
      pauses++;
    },
  );
  return { value, pauses };
}

describe('long files in slices give what the straight run gives', () => {
  const text = generatedSrt(5000);

  test('reading: the same cues, with turns of the event loop between slices', async () => {
    const straight = parseSrt(text);
    // Blocks with equal stamps are dropped; everything else is kept, in order.
    expect(straight).toHaveLength(5000 - Math.ceil(5000 / 97));
    const { value, pauses } = await slicedWithPauses(parseSrtSteps(text, (c) => ({ ...c, o: {} })));
    expect(pauses).toBeGreaterThan(3);
    expect(value).toEqual(straight.map((c) => ({ ...c, o: {} })));
  });

  test('writing: the same script bytes, every line in place across the steps', async () => {
    const cues: Cue[] = parseSrt(text).map((c, i) => ({ ...c, o: i % 7 === 0 ? { size: 30, plateOn: false } : {} }));
    const straight = buildAssScript(cues, defaultStyle(), 1920, 1080);
    const { value, pauses } = await slicedWithPauses(buildAssScriptSteps(cues, defaultStyle(), 1920, 1080));
    expect(pauses).toBeGreaterThan(3);
    expect(value).toBe(straight);
    const lines = straight.split('\n');
    const first = lines.findIndex((l) => l.startsWith('Dialogue:'));
    expect(lines).toHaveLength(first + cues.length + 1);
    expect(lines.at(-1)).toBe('');
    cues.forEach((c, k) => {
      const line = lines[first + k];
      expect(line.startsWith(`Dialogue: 0,${formatAssTime(c.start)},${formatAssTime(c.end)},`)).toBe(true);
      expect(line.endsWith(escapeAssText(c.text))).toBe(true);
    });
  });

  test('an empty list still ends its last line', () => {
    const script = runToEnd(buildAssScriptSteps([], defaultStyle(), 640, 360));
    expect(script.endsWith('Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n')).toBe(true);
  });
});
