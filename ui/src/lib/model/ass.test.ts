import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import {
  buildAssScript,
  buildLineOverrides,
  escapeAssText,
  formatAssTime,
  plateAlpha,
  primaryFamily,
  resolveStyleValue,
  toAssColour,
} from './ass';
import type { Cue } from './cue';
import { defaultStyle, type StyleOverrides } from './style';

const cue = (o: StyleOverrides = {}, extra: Partial<Cue> = {}): Cue => ({
  index: 0,
  start: 1.5,
  end: 4.25,
  text: 'Hej\nvärlden',
  o,
  ...extra,
});

describe('worked examples', () => {
  test('1280 × 720, defaults, two-line text: the whole Dialogue line', () => {
    const script = buildAssScript([cue()], defaultStyle(), 1280, 720);
    const dialogue = script.split('\n').find((l) => l.startsWith('Dialogue:'));
    expect(dialogue).toBe(
      'Dialogue: 0,0:00:01.50,0:00:04.25,Default,,0,0,0,,{\\an2\\pos(640,625)\\fnHelvetica Neue\\fs44\\c&HFFFFFF\\bord0\\shad0\\4c&H000000\\4a&H66&}Hej\\Nvärlden',
    );
  });

  test('1920 × 1080 with overrides: the override block', () => {
    const c = cue({ y: 50, size: 60, textColor: '#ffcc00', plateOn: false });
    expect(buildLineOverrides(defaultStyle(), c, 1920, 1080)).toBe(
      '{\\an2\\pos(960,540)\\fnHelvetica Neue\\fs60\\c&H00CCFF\\bord2\\shad1\\3c&H000000&\\4a&HFF&}',
    );
  });
});

test('the whole script for one cue, line by line', () => {
  const base = { ...defaultStyle(), font: "'Courier New',monospace", size: 43.5 };
  expect(buildAssScript([cue({ font: 'Georgia,serif' })], base, 1280, 720)).toBe(
    [
      '[Script Info]',
      'ScriptType: v4.00+',
      'PlayResX: 1280',
      'PlayResY: 720',
      'WrapStyle: 0',
      'ScaledBorderAndShadow: yes',
      '',
      '[V4+ Styles]',
      'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding',
      'Style: Default,Courier New,44,&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,4,0,0,2,10,10,10,1',
      '',
      '[Events]',
      'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text',
      'Dialogue: 0,0:00:01.50,0:00:04.25,Default,,0,0,0,,{\\an2\\pos(640,625)\\fnGeorgia\\fs44\\c&HFFFFFF\\bord0\\shad0\\4c&H000000\\4a&H66&}Hej\\Nvärlden',
      '',
    ].join('\n'),
  );
});

test('an empty cue list ends after the events format line', () => {
  const script = buildAssScript([], defaultStyle(), 1280, 720);
  expect(script.endsWith('Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n')).toBe(true);
  expect(script.split('\n')).toHaveLength(14);
});

describe('overrides', () => {
  test.each([
    ['y 0 on 720 lines', { y: 0 }, 1280, 720, '\\pos(640,691)'],
    ['y 100 on 720 lines', { y: 100 }, 1280, 720, '\\pos(640,29)'],
    ['odd width rounds its half up', {}, 1281, 720, '\\pos(641,625)'],
    ['an exact half of the anchor rounds up', { y: 1 }, 1280, 1250, '\\pos(640,1189)'],
    ['coverage 50 → alpha 80', { plateOpacity: 50 }, 1280, 720, '\\4a&H80&'],
    ['coverage 100 → alpha 00', { plateOpacity: 100 }, 1280, 720, '\\4a&H00&'],
    ['coverage 0 → alpha FF', { plateOpacity: 0 }, 1280, 720, '\\4a&HFF&'],
    ['coverage 30 → 178.5 rounds up to B3', { plateOpacity: 30 }, 1280, 720, '\\4a&HB3&'],
    ['plate colour', { plateColor: '#123456' }, 1280, 720, '\\4c&H563412'],
    ['size rounds halves up', { size: 50.5 }, 1280, 720, '\\fs51'],
    ['size is at least 1', { size: 0.2 }, 1280, 720, '\\fs1'],
    ['font names the resolved family', { font: "'Courier New',monospace" }, 1280, 720, '\\fnCourier New\\'],
  ])('%s', (_name, o, w, h, fragment) => {
    expect(buildLineOverrides(defaultStyle(), cue(o), w, h)).toContain(fragment);
  });

  test('the style line names the base family while lines name their own', () => {
    const script = buildAssScript([cue({ font: 'Impact,sans-serif' })], defaultStyle(), 1280, 720);
    expect(script).toContain('Style: Default,Helvetica Neue,44,');
    expect(script).toContain('\\fnImpact\\');
  });

  test('every line carries the full block, also without overrides; list order is kept', () => {
    const cues = [cue({}, { index: 0, start: 9, end: 10 }), cue({}, { index: 1, start: 1, end: 2 })];
    const lines = buildAssScript(cues, defaultStyle(), 1280, 720).split('\n').filter((l) => l.startsWith('Dialogue:'));
    expect(lines.map((l) => l.slice(12, 22))).toEqual(['0:00:09.00', '0:00:01.00']);
    for (const l of lines) expect(l).toContain('{\\an2\\pos(640,625)\\fnHelvetica Neue\\fs44\\c&HFFFFFF\\bord0');
  });
});

test.each([
  [1.5, '0:00:01.50'],
  [4.25, '0:00:04.25'],
  [3661.999, '1:01:02.00'],
  [59.996, '0:01:00.00'],
  [1.005, '0:00:01.01'],
  [0.145, '0:00:00.15'],
  [0, '0:00:00.00'],
  [360000, '100:00:00.00'],
])('formatAssTime(%d) = %s', (t, text) => {
  expect(formatAssTime(t)).toBe(text);
});

test.each([
  ['{\\an8}Hej', '(\\\\an8)Hej'],
  ['a\nb\nc', 'a\\Nb\\Nc'],
  ['<i>kursiv</i>', '<i>kursiv</i>'],
  ['\\N', '\\\\N'],
])('escapeAssText(%j)', (text, escaped) => {
  expect(escapeAssText(text)).toBe(escaped);
});

test.each([
  ["'Helvetica Neue',Arial,sans-serif", 'Helvetica Neue'],
  ["'Courier New',monospace", 'Courier New'],
  ['"Inter" , sans-serif', 'Inter'],
  ['Georgia', 'Georgia'],
  ['', 'Helvetica Neue'],
])('primaryFamily(%j) = %j', (font, family) => {
  expect(primaryFamily(font)).toBe(family);
});

test.each([
  ['#ffffff', '&HFFFFFF'],
  ['#ffcc00', '&H00CCFF'],
  ['#1a2b3c', '&H3C2B1A'],
])('toAssColour(%s) = %s', (hex, ass) => {
  expect(toAssColour(hex)).toBe(ass);
});

test('plateAlpha covers every slider position with two hex digits', () => {
  for (let op = 0; op <= 100; op++) {
    const a = plateAlpha(op);
    expect(a).toMatch(/^[0-9A-F]{2}$/);
    expect(parseInt(a, 16)).toBe(Math.floor((255 * (100 - op)) / 100 + 0.5));
  }
});

test('resolveStyleValue prefers the override', () => {
  const base = defaultStyle();
  expect(resolveStyleValue('size', base, cue({ size: 50 }))).toBe(50);
  expect(resolveStyleValue('size', base, cue())).toBe(44);
  expect(resolveStyleValue('plateOn', base, cue({ plateOn: false }))).toBe(false);
});

describe('buildAssScript properties', () => {
  const styleOverrides = fc.record(
    {
      size: fc.integer({ min: 24, max: 96 }),
      y: fc.integer({ min: 0, max: 100 }),
      plateOn: fc.boolean(),
      plateOpacity: fc.integer({ min: 0, max: 100 }),
      textColor: fc.constantFrom('#ffffff', '#ffcc00', '#000000'),
    },
    { requiredKeys: [] },
  );
  const cueArb = fc.record({
    start: fc.double({ min: 0, max: 1e5, noNaN: true }),
    len: fc.double({ min: 0.001, max: 100, noNaN: true }),
    text: fc.string({ unit: fc.constantFrom('a', 'ö', ' ', '\n', '{', '}', '\\', 'N', '\r') }),
    o: styleOverrides,
  });

  test('one Dialogue line per cue, no raw LF or brace from a text, every line ends with LF', () => {
    fc.assert(
      fc.property(fc.array(cueArb, { maxLength: 30 }), fc.integer({ min: 2, max: 4096 }), fc.integer({ min: 2, max: 4096 }), (list, w, h) => {
        const cues: Cue[] = list.map((c, i) => ({ index: i, start: c.start, end: c.start + c.len, text: c.text.replace(/\r/g, ''), o: c.o }));
        const script = buildAssScript(cues, defaultStyle(), w, h);
        expect(script.endsWith('\n')).toBe(true);
        const lines = script.slice(0, -1).split('\n');
        const dialogues = lines.filter((l) => l.startsWith('Dialogue: '));
        expect(dialogues).toHaveLength(cues.length);
        expect(lines).toHaveLength(13 + cues.length);
        dialogues.forEach((line, i) => {
          const block = buildLineOverrides(defaultStyle(), cues[i], w, h);
          expect(line.indexOf(block)).toBeGreaterThan(0);
          const body = line.slice(line.indexOf(block) + block.length);
          expect(body).not.toMatch(/[{}\n]/);
          expect(body).toBe(escapeAssText(cues[i].text));
        });
      }),
    );
  });
});
