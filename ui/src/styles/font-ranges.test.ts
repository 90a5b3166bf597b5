import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import * as fontkit from 'fontkit';
import { describe, expect, test } from 'vitest';
import { LATIN_RANGE, SYMBOL_FACES, bundledHas, rangeHas } from './font-ranges';

const require = createRequire(import.meta.url);

function codePoints(range: string): number[] {
  return range.split(',').flatMap((part) => {
    const [from, to = from] = part.replace(/^U\+/, '').split('-');
    const out: number[] = [];
    for (let c = parseInt(from, 16); c <= parseInt(to, 16); c++) out.push(c);
    return out;
  });
}

describe('the Latin faces', () => {
  // A package update that widens or narrows its subset shows here, before a
  // character silently goes to the system's fonts or a face claims one it lacks.
  test.each([
    ['@fontsource/inter/400.css', 'inter-latin-400-normal.woff2'],
    ['@fontsource/inter/500.css', 'inter-latin-500-normal.woff2'],
    ['@fontsource/inter/600.css', 'inter-latin-600-normal.woff2'],
    ['@fontsource/inter/700.css', 'inter-latin-700-normal.woff2'],
    ['@fontsource/unifrakturcook/700.css', 'unifrakturcook-latin-700-normal.woff2'],
  ])('%s gives %s the range the page declares', (css, file) => {
    const rules = readFileSync(require.resolve(css), 'utf8').split('@font-face');
    const rule = rules.find((r) => r.includes(`files/${file}`));
    expect(rule?.match(/unicode-range:\s*([^;]+);/)?.[1].trim()).toBe(LATIN_RANGE);
  });
});

describe.each(SYMBOL_FACES)('the symbol face $file', (face) => {
  const font = fontkit.openSync(fileURLToPath(new URL(`./faces/${face.file}`, import.meta.url))) as fontkit.Font;

  test('draws every code point of its range, and no other', () => {
    // U+FFFF, a noncharacter, closes every cmap of the CFF face; it is no glyph.
    const drawn = font.characterSet.filter((c) => c !== 0xffff);
    expect(drawn.sort((a, b) => a - b)).toEqual(codePoints(face.range).sort((a, b) => a - b));
  });
});

test('the emoji face keeps its colour bitmaps', () => {
  // A subsetter that does not know the colour tables drops them and leaves
  // empty glyphs that still claim the code points.
  const font = fontkit.openSync(fileURLToPath(new URL('./faces/emoji.ttf', import.meta.url))) as fontkit.Font;
  const tables = Object.keys((font as unknown as { directory: { tables: object } }).directory.tables);
  expect(tables).toEqual(expect.arrayContaining(['CBDT', 'CBLC']));
});

test.each([
  ['U+0000-00FF', 0x00, true],
  ['U+0000-00FF', 0xff, true],
  ['U+0000-00FF', 0x100, false],
  ['U+2191,U+2193', 0x2192, false],
  ['U+2191,U+2193', 0x2193, true],
  ['U+1F3AC', 0x1f3ac, true],
])('rangeHas(%s, %i) is %s', (range, codePoint, has) => {
  expect(rangeHas(range, codePoint)).toBe(has);
});
