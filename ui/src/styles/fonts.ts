// The page's three families ship with it, so it looks the same offline. Only the
// Latin subsets are bundled: every text the page shows is Swedish or digits; any
// other glyph falls back per character to the system fonts.
//
// The faces of the first view (the bar, the drop zone) and of the editor's text
// travel inside the start script and are added to the document here, before
// anything is laid out. As files they came through the window's event loop,
// which is busy drawing its first frames while the page starts, and the first
// frame with its own faces waited for them. The code faces are only used by the
// editor and stay files.
import '@fontsource/jetbrains-mono/latin-500.css';
import '@fontsource/jetbrains-mono/latin-600.css';
import inter400 from '@fontsource/inter/files/inter-latin-400-normal.woff2?inline';
import inter500 from '@fontsource/inter/files/inter-latin-500-normal.woff2?inline';
import inter600 from '@fontsource/inter/files/inter-latin-600-normal.woff2?inline';
import inter700 from '@fontsource/inter/files/inter-latin-700-normal.woff2?inline';
import fraktur700 from '@fontsource/unifrakturcook/files/unifrakturcook-latin-700-normal.woff2?inline';
import { dataUrlBytes } from './data-url';

function addFace(family: string, weight: string, url: string): void {
  // The same descriptors as the package's own @font-face rules.
  document.fonts.add(new FontFace(family, dataUrlBytes(url), { style: 'normal', weight, display: 'swap' }));
}

addFace('Inter', '400', inter400);
addFace('Inter', '500', inter500);
addFace('Inter', '600', inter600);
addFace('Inter', '700', inter700);
addFace('UnifrakturCook', '700', fraktur700);
