// The page's three families ship with it, so it looks the same offline. Only the
// Latin subsets are bundled: every text the page shows is Swedish or digits; any
// other glyph falls back per character to the system fonts.
import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-600.css';
import '@fontsource/inter/latin-700.css';
import '@fontsource/jetbrains-mono/latin-500.css';
import '@fontsource/jetbrains-mono/latin-600.css';
import '@fontsource/unifrakturcook/latin-700.css';
