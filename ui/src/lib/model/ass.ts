// The one producer of ASS subtitle scripts: every cue is written with its own
// override block (position, font, size, colour, plate or outline), resolved from
// its overrides and the base style, so the style line only supplies defaults.
import type { Cue } from './cue';
import { runToEnd, type Steps } from './steps';
import type { Style, StyleKey } from './style';

/** Nearest whole number, halves upward. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

/** Font sizes are written as whole pixels, at least 1. */
export function roundSize(size: number): number {
  return Math.max(1, roundHalfUp(size));
}

/** The cue's override for `key`, else the base style's value. */
export function resolveStyleValue<K extends StyleKey>(key: K, base: Style, cue: Cue): Style[K] {
  return key in cue.o ? (cue.o[key] as Style[K]) : base[key];
}

/** The first family of a font-family list, unquoted. */
export function primaryFamily(font: string): string {
  if (!font) return 'Helvetica Neue';
  return font.split(',')[0].replace(/['"]/g, '').trim();
}

/** #rrggbb as ASS writes colours: &H then blue, green, red, upper case. */
export function toAssColour(hex: string): string {
  const c = hex.replace('#', '');
  return ('&H' + c.slice(4, 6) + c.slice(2, 4) + c.slice(0, 2)).toUpperCase();
}

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/** H:MM:SS.cc with centiseconds rounded halves upward. */
export function formatAssTime(t: number): string {
  // Cue times come from millisecond stamps, and a binary double holds 1.005 as
  // 1.00499…; snapping to microseconds first lets such a half round up as written.
  const total = roundHalfUp(Math.round(Math.max(0, t) * 1e6) / 1e4);
  const c = total % 100;
  const s = (total - c) / 100;
  const h = Math.floor(s / 3600);
  return `${h}:${pad2(Math.floor(s / 60) % 60)}:${pad2(s % 60)}.${pad2(c)}`;
}

const ESCAPES: Readonly<Record<string, string>> = { '\\': '\\\\', '{': '(', '}': ')', '\n': '\\N' };

/** Cue text made safe for one Dialogue line: backslashes doubled, braces turned into
 *  parentheses, LF written as \N, so no text can open an override block or end the
 *  line. One pass, so no replacement is looked at again. */
export function escapeAssText(text: string): string {
  return text.replace(/[\\{}\n]/g, (c) => ESCAPES[c]);
}

/** The plate's back-colour alpha: 00 opaque .. FF invisible. */
export function plateAlpha(opacity: number): string {
  // 255 × (100 − coverage) / 100 keeps integer coverages exact (1 − 0.3 is 0.69999…).
  const a = Math.min(255, Math.max(0, roundHalfUp((255 * (100 - opacity)) / 100)));
  return a.toString(16).toUpperCase().padStart(2, '0');
}

/** The anchor of a cue's bottom-centre: x in the middle, y within the band between
 *  4 % margins at the bottom and the top. */
export function anchorPosition(y: number, width: number, height: number): { x: number; y: number } {
  // H − 0.04H − y/100 × 0.92H, written as one fraction so exact halves stay exact.
  return {
    x: roundHalfUp(width / 2),
    y: roundHalfUp((height * (9600 - 92 * y)) / 10000),
  };
}

/** The override block that opens a cue's Dialogue text. */
export function buildLineOverrides(base: Style, cue: Cue, width: number, height: number): string {
  const font = primaryFamily(resolveStyleValue('font', base, cue));
  const size = roundSize(resolveStyleValue('size', base, cue));
  const pos = anchorPosition(resolveStyleValue('y', base, cue), width, height);
  let tags =
    `\\an2\\pos(${pos.x},${pos.y})\\fn${font}\\fs${size}` +
    `\\c${toAssColour(resolveStyleValue('textColor', base, cue))}`;
  if (resolveStyleValue('plateOn', base, cue)) {
    tags +=
      `\\bord0\\shad0\\4c${toAssColour(resolveStyleValue('plateColor', base, cue))}` +
      `\\4a&H${plateAlpha(resolveStyleValue('plateOpacity', base, cue))}&`;
  } else {
    // The style's border style 4 draws a box in the back colour behind every
    // line; with the plate off that box must be fully transparent, or a
    // half-covering plate stays behind the outlined text.
    tags += '\\bord2\\shad1\\3c&H000000&\\4a&HFF&';
  }
  return `{${tags}}`;
}

function hasAnyKey(o: object): boolean {
  for (const _ in o) return true;
  return false;
}

const STYLE_TAIL =
  ',&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,4,0,0,2,10,10,10,1';

/** The complete script: header, one style, one Dialogue line per cue in list order;
 *  lines end with LF. */
export function buildAssScript(cues: readonly Cue[], base: Style, width: number, height: number): string {
  return runToEnd(buildAssScriptSteps(cues, base, width, height));
}

/** Dialogue lines written between two yields. */
const CUES_PER_STEP = 512;

/** `buildAssScript` as steps. The lines of each step are joined at once, so the
 *  last join only puts a few hundred pieces together. */
export function* buildAssScriptSteps(
  cues: readonly Cue[],
  base: Style,
  width: number,
  height: number,
): Steps<string> {
  const parts: string[] = [
    [
      '[Script Info]',
      'ScriptType: v4.00+',
      `PlayResX: ${width}`,
      `PlayResY: ${height}`,
      'WrapStyle: 0',
      'ScaledBorderAndShadow: yes',
      '',
      '[V4+ Styles]',
      'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding',
      `Style: Default,${primaryFamily(base.font)},${roundSize(base.size)}${STYLE_TAIL}`,
      '',
      '[Events]',
      'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text',
    ].join('\n'),
  ];
  // Cues without overrides all share the base block; it is made once per script.
  const baseBlock = buildLineOverrides(base, { index: -1, start: 0, end: 0, text: '', o: {} }, width, height);
  let lines: string[] = [];
  for (const cue of cues) {
    lines.push(
      `Dialogue: 0,${formatAssTime(cue.start)},${formatAssTime(cue.end)},Default,,0,0,0,,` +
        (hasAnyKey(cue.o) ? buildLineOverrides(base, cue, width, height) : baseBlock) +
        escapeAssText(cue.text),
    );
    if (lines.length === CUES_PER_STEP) {
      parts.push(lines.join('\n'));
      lines = [];
      yield;
    }
  }
  if (lines.length > 0) parts.push(lines.join('\n'));
  parts.push('');
  return parts.join('\n');
}
