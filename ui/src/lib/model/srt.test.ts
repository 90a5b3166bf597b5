import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { parseSrt, parseSrtTime } from './srt';

describe('parseSrtTime', () => {
  test.each([
    ['00:00:01,500', 1.5],
    ['00:00:01.500', 1.5],
    ['00:00:01,5', 1.005],
    ['1:2:3,4', 3723.004],
    ['00:75:00,000', 4500],
    ['  00:00:02,000  ', 2],
    ['x 00:00:02,250 y', 2.25],
    ['00:00:02', null],
    ['', null],
    ['12:34', null],
  ])('%j → %j', (text, seconds) => {
    const got = parseSrtTime(text);
    if (seconds === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(seconds, 9);
  });
});

const times = (text: string) => parseSrt(text).map((c) => [c.index, c.start, c.end, c.text]);

describe('parseSrt', () => {
  test.each([
    ['timing line first, no number', '00:00:01,000 --> 00:00:02,000\nHej', [[0, 1, 2, 'Hej']]],
    [
      'numbers missing, repeated or out of order are ignored',
      '7\n00:00:01,000 --> 00:00:02,000\nA\n\n7\nextra\n00:00:03,000 --> 00:00:04,000\nB',
      [
        [0, 1, 2, 'A'],
        [1, 3, 4, 'B'],
      ],
    ],
    ['full stop before milliseconds', '00:00:01.000 --> 00:00:02.000\nA', [[0, 1, 2, 'A']]],
    ['no spaces around the arrow', '00:00:01,000-->00:00:02,000\nA', [[0, 1, 2, 'A']]],
    [
      'coordinates after the timing',
      '00:00:01,000 --> 00:00:02,000 X1:100 X2:200 Y1:10 Y2:20\nA',
      [[0, 1, 2, 'A']],
    ],
    ['short fields', '1\n1:2:3,4 --> 1:2:4,0\nA', [[0, 3723.004, 3724, 'A']]],
    [
      'end equal to or before start is dropped and uses no index',
      '00:00:02,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:01,000\nB\n\n00:00:05,000 --> 00:00:06,000\nC',
      [[0, 5, 6, 'C']],
    ],
    ['no text lines gives empty text', '1\n00:00:01,000 --> 00:00:02,000\n', [[0, 1, 2, '']]],
    [
      'blank line inside a cue ends it; the rest has no timing and is dropped',
      '1\n00:00:01,000 --> 00:00:02,000\nA\n\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC',
      [
        [0, 1, 2, 'A'],
        [1, 3, 4, 'C'],
      ],
    ],
    [
      'cues separated by one LF form one block',
      '1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB',
      [[0, 1, 2, 'A\n2\n00:00:03,000 --> 00:00:04,000\nB']],
    ],
    [
      'a separator line of spaces separates nothing',
      '1\n00:00:01,000 --> 00:00:02,000\nA\n  \n2\n00:00:03,000 --> 00:00:04,000\nB',
      [[0, 1, 2, 'A\n  \n2\n00:00:03,000 --> 00:00:04,000\nB']],
    ],
    [
      'only the first line with an arrow is tried',
      'a --> b\n00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nB',
      [[0, 3, 4, 'B']],
    ],
    ['formatting tags are kept as typed', '00:00:01,000 --> 00:00:02,000\n<i>Hej</i> {\\an8}', [[0, 1, 2, '<i>Hej</i> {\\an8}']]],
    ['leading and trailing spaces are kept', '00:00:01,000 --> 00:00:02,000\n  A  \n B', [[0, 1, 2, '  A  \n B']]],
    ['nothing usable gives an empty list', 'WEBVTT\n\nhello', []],
    ['empty text', '', []],
    ['a stamp too long to be a number is dropped', `00:00:01,000 --> ${'9'.repeat(400)}:00:00,000\nA`, []],
  ])('%s', (_name, text, expected) => {
    const got = times(text);
    expect(got.length).toBe(expected.length);
    got.forEach((cue, i) => {
      const [index, start, end, body] = expected[i] as [number, number, number, string];
      expect(cue[0]).toBe(index);
      expect(cue[1]).toBeCloseTo(start, 9);
      expect(cue[2]).toBeCloseTo(end, 9);
      expect(cue[3]).toBe(body);
    });
  });

  test('CR LF reads exactly like LF; CR alone makes one line', () => {
    const lf = '1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC\n';
    expect(parseSrt(lf.replace(/\n/g, '\r\n'))).toEqual(parseSrt(lf));
    // With a number line above, "1" would run into the hours of the first stamp.
    const cr = parseSrt('00:00:01,000 --> 00:00:02,000\rA\r\r00:00:03,000 --> 00:00:04,000\rB\r');
    expect(cr).toHaveLength(1);
    expect(cr[0]).toMatchObject({ index: 0, start: 1, end: 2, text: '' });
  });

  test('a very long run of digits on a timing line is read in linear time', () => {
    // Before the look-behind this took seconds; a regression would hang the test.
    const line = '1'.repeat(200_000) + ' --> x';
    expect(parseSrt(`${line}\n\n00:00:01,000 --> 00:00:02,000\nA`)).toHaveLength(1);
  });
});

const srtLike = fc.array(
  fc.oneof(
    fc.constantFrom('\n', '\r\n', '\n\n', '\r', ' ', '-->', ' --> ', ',', '.', ':', '{', '\\'),
    fc.stringMatching(/^\d{1,3}:\d{1,3}:\d{1,3}[,.]\d{1,4}$/),
    fc.string(),
  ),
  { maxLength: 60 },
).map((parts) => parts.join(''));

describe('parseSrt properties', () => {
  test('never throws; every cue ends after it starts; indices run 0..n-1', () => {
    fc.assert(
      fc.property(fc.oneof(srtLike, fc.string({ unit: 'binary' })), (text) => {
        const cues = parseSrt(text);
        cues.forEach((c, i) => {
          expect(c.index).toBe(i);
          expect(c.end).toBeGreaterThan(c.start);
          expect(Number.isFinite(c.end)).toBe(true);
        });
      }),
      { numRuns: 2000 },
    );
  });

  test('well-formed files round-trip their cues', () => {
    const cue = fc.record({
      startMs: fc.integer({ min: 0, max: 10_000_000 }),
      lenMs: fc.integer({ min: 1, max: 100_000 }),
      lines: fc.array(fc.stringMatching(/^[^\r\n]+$/), { maxLength: 3 }),
    });
    const stamp = (ms: number) => {
      const p = (n: number, w = 2) => String(n).padStart(w, '0');
      return `${p(Math.floor(ms / 3_600_000))}:${p(Math.floor(ms / 60_000) % 60)}:${p(Math.floor(ms / 1000) % 60)},${p(ms % 1000, 3)}`;
    };
    fc.assert(
      fc.property(fc.array(cue, { maxLength: 20 }), (list) => {
        const text = list
          .map((c, i) => `${i + 1}\n${stamp(c.startMs)} --> ${stamp(c.startMs + c.lenMs)}\n${c.lines.join('\n')}`)
          .join('\n\n');
        const cues = parseSrt(text);
        expect(cues).toHaveLength(list.length);
        cues.forEach((c, i) => {
          expect(c.start).toBeCloseTo(list[i].startMs / 1000, 6);
          expect(c.end).toBeCloseTo((list[i].startMs + list[i].lenMs) / 1000, 6);
          expect(c.text).toBe(list[i].lines.join('\n'));
        });
      }),
    );
  });
});

/** The reading rules applied literally, line by line, as the reference for the
 *  sliced reading of `parseSrt`. */
function readLineByLine(text: string) {
  const cues: Array<{ index: number; start: number; end: number; text: string }> = [];
  for (const block of text.replace(/\r/g, '').split(/\n{2,}/)) {
    const lines = block.split('\n').filter((l) => l.length > 0);
    const at = lines.findIndex((l) => l.includes('-->'));
    if (at < 0) continue;
    const m = /(\d+:\d+:\d+[,.]\d+)\s*-->\s*(\d+:\d+:\d+[,.]\d+)/.exec(lines[at]);
    if (!m) continue;
    const start = parseSrtTime(m[1])!;
    const end = parseSrtTime(m[2])!;
    if (!(end > start) || !Number.isFinite(end)) continue;
    cues.push({ index: cues.length, start, end, text: lines.slice(at + 1).join('\n') });
  }
  return cues;
}

test('parseSrt reads exactly as the line-by-line rules', () => {
  const stamp = fc.stringMatching(/^\d{1,2}:\d{1,2}:\d{1,2}[,.]\d{1,3}$/);
  const piece = fc.oneof(
    fc.constantFrom('\n', '\r\n', '\n\n', '\n\n\n', '\r', ' ', '-->', 'x', 'Hej', '1'),
    stamp,
    fc.tuple(stamp, fc.constantFrom(' --> ', '-->', ' -> '), stamp).map(([a, arrow, b]) => `\n${a}${arrow}${b}\n`),
  );
  fc.assert(
    fc.property(fc.array(piece, { maxLength: 40 }).map((p) => p.join('')), (text) => {
      expect(parseSrt(text)).toEqual(readLineByLine(text));
    }),
    { numRuns: 3000 },
  );
});
