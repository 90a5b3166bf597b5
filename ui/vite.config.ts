import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import type { Plugin } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

/** The faces the first view (bar, drop zone) draws with. Without a hint the web
 *  view asks for each only when layout reaches its text, one after the other,
 *  after the script has run; preloaded, they arrive beside the script. */
const FIRST_VIEW_FACES = /^(inter-latin-(400|500|600|700)|unifrakturcook-latin-700)-normal-[\w-]+\.woff2$/;

function preloadFirstViewFonts(): Plugin {
  return {
    name: 'vorlint-preload-first-view-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        const files = Object.keys(ctx.bundle ?? {}).filter((f) => FIRST_VIEW_FACES.test(f.split('/').pop()!));
        // Fonts are fetched in CORS mode, so the hint must be too or it is not
        // reused. Right after the character set, ahead of the inlined script.
        const links = files
          .sort()
          .map((f) => `\n    <link rel="preload" as="font" type="font/woff2" href="/${f}" crossorigin>`)
          .join('');
        const charset = /<meta charset="UTF-8" \/>/;
        if (!charset.test(html)) throw new Error('index.html lost its <meta charset="UTF-8" />');
        return html.replace(charset, (meta) => meta + links);
      },
    },
  };
}

// The build output is embedded into the executable; file names under
// _app/immutable keep the layout that the asset table expects.
export default defineConfig({
  // Runes modules are compiled for the client everywhere, so the logic tests run
  // against the same reactive proxies as the page.
  plugins: [
    svelte({ dynamicCompileOptions: () => ({ generate: 'client' }) }),
    preloadFirstViewFonts(),
    // The script and the style sheet travel inside index.html: each file of
    // its own was one more request through the window's event loop, which is
    // busy drawing the first frames while the page starts. The fonts stay
    // files (preloaded above).
    viteSingleFile({ useRecommendedBuildConfig: false, removeViteModuleLoader: true }),
  ],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: '_app/immutable',
    target: 'es2022',
  },
  test: {
    projects: [
      {
        extends: true,
        resolve: { conditions: ['browser'] },
        test: {
          name: 'unit',
          include: ['src/**/*.test.ts'],
          environment: 'node',
          server: { deps: { inline: [/svelte/] } },
        },
      },
      {
        // The built page in Chromium: one build and one server for the whole run
        // (global setup), one browser per file, files one after the other.
        test: {
          name: 'page',
          include: ['tests/page/**/*.test.ts'],
          environment: 'node',
          globalSetup: ['tests/page/global-setup.ts'],
          fileParallelism: false,
          testTimeout: 30_000,
          hookTimeout: 120_000,
          // The machine may be busy: give polled page state time to settle.
          expect: { poll: { timeout: 5_000 } },
        },
      },
    ],
  },
});
