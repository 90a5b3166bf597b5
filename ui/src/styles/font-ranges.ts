// Which code points each bundled face covers (its unicode-range), apart from
// the faces themselves so that tests can read them without a document.

/** What the packages' Latin files hold, as their own @font-face rules say. */
export const LATIN_RANGE =
  'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD';

/** The symbol faces' code points: "→" (the bar's hint) and 🎬 ⬜ ✅ 🔥. */
export const SYMBOL_FACES = [
  { file: 'inter-arrow-400.otf', weight: '400', range: 'U+2192' },
  // Every weight: a colour bitmap is never made bold.
  { file: 'emoji.ttf', weight: '100 900', range: 'U+1F3AC,U+2B1C,U+2705,U+1F525' },
] as const;

/** Whether a unicode-range list ("U+0000-00FF,U+2192") holds the code point. */
export function rangeHas(range: string, codePoint: number): boolean {
  return range.split(',').some((part) => {
    const [from, to = from] = part.trim().replace(/^U\+/i, '').split('-');
    return codePoint >= parseInt(from, 16) && codePoint <= parseInt(to, 16);
  });
}

/** Whether the bundled faces of the Inter family draw the character, so that
 *  the web view never searches the system's fonts for it. */
export function bundledHas(codePoint: number): boolean {
  return rangeHas(LATIN_RANGE, codePoint) || SYMBOL_FACES.some((face) => rangeHas(face.range, codePoint));
}
