// The page's three families ship with it, so it looks the same offline. Only the
// Latin subsets are bundled: every text the page shows is Swedish or digits.
//
// The faces of the first view (the bar, the drop zone) and of the editor's text
// travel inside the start script and are added to the document here, before
// anything is laid out. As files they came through the window's event loop,
// which is busy drawing its first frames while the page starts, and the first
// frame with its own faces waited for them. The code faces are only used by the
// editor and stay files.
//
// The first view's symbols and the page's emoji are faces of the Inter family
// too, each limited to its own code points (faces/make-faces.sh). A character
// that no face of the family covers goes to the system's per-character font
// fallback, and the first such search in a page cost the web view about 20 ms
// of the first layout: a fifth of the page's own start. The emoji are the
// system's colour emoji, so they look as they did; every face carries its
// unicode-range, so the web view skips the faces that lack a character.
import '@fontsource/jetbrains-mono/latin-500.css';
import '@fontsource/jetbrains-mono/latin-600.css';
import inter400 from '@fontsource/inter/files/inter-latin-400-normal.woff2?inline';
import inter500 from '@fontsource/inter/files/inter-latin-500-normal.woff2?inline';
import inter600 from '@fontsource/inter/files/inter-latin-600-normal.woff2?inline';
import inter700 from '@fontsource/inter/files/inter-latin-700-normal.woff2?inline';
import fraktur700 from '@fontsource/unifrakturcook/files/unifrakturcook-latin-700-normal.woff2?inline';
import emoji from './faces/emoji.ttf?inline';
import interArrow400 from './faces/inter-arrow-400.otf?inline';
import { dataUrlBytes } from './data-url';
import { LATIN_RANGE, SYMBOL_FACES } from './font-ranges';

const symbolFiles = { 'inter-arrow-400.otf': interArrow400, 'emoji.ttf': emoji };

function addFace(family: string, weight: string, url: string, unicodeRange: string): void {
  // The same descriptors as the packages' own @font-face rules.
  const descriptors = { style: 'normal', weight, display: 'swap', unicodeRange } as const;
  document.fonts.add(new FontFace(family, dataUrlBytes(url), descriptors));
}

addFace('Inter', '400', inter400, LATIN_RANGE);
addFace('Inter', '500', inter500, LATIN_RANGE);
addFace('Inter', '600', inter600, LATIN_RANGE);
addFace('Inter', '700', inter700, LATIN_RANGE);
addFace('UnifrakturCook', '700', fraktur700, LATIN_RANGE);
for (const face of SYMBOL_FACES) addFace('Inter', face.weight, symbolFiles[face.file], face.range);

