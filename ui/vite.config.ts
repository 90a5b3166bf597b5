import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import type { Plugin } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

/** The inlined start script as a classic script at the end of the body. As a
 *  module, WebKit first takes it through its module loader, which cost about
 *  15 ms before the first line ran; a classic script there runs as soon as the
 *  parser reaches it, with the whole document already parsed. The bundle has no
 *  imports or exports left, so a strict-mode function keeps its own scope and
 *  the module's rules. */
function classicStartScript(): Plugin {
  return {
    name: 'vorlint-classic-start-script',
    apply: 'build',
    enforce: 'post',
    generateBundle: {
      // After the single-file plugin has inlined the script.
      order: 'post',
      handler(_options, bundle) {
        const page = bundle['index.html'];
        if (!page || page.type !== 'asset') throw new Error('index.html is missing from the bundle');
        const html = String(page.source);
        const module = /<script type="module"[^>]*>([\s\S]*?)<\/script>\s*/;
        const found = module.exec(html);
        if (!found) throw new Error('index.html has no inlined module script');
        if (/^\s*(import|export)\b|\bimport\.meta\b/m.test(found[1]))
          throw new Error('the start script still imports or exports: it cannot run as a classic script');
        if (!html.includes('</body>')) throw new Error('index.html lost its </body>');
        // Rolldown writes every character beyond ASCII as an escape (`charset`
        // below), so the document is held and parsed as 8-bit text; one emoji
        // left in it would make WebKit hold all of it as 16-bit text, which its
        // parser and JavaScript lexer get through more slowly.
        if (/[^\u0000-\u00ff]/.test(found[1]))
          throw new Error('the start script has a character beyond Latin-1: the page would be parsed as 16-bit text');
        const classic = `<script>(function () {\n"use strict";\n${found[1]}\n})();</script>\n`;
        page.source = html.replace(module, '').replace('</body>', () => `${classic}</body>`);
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
    // The script and the style sheet travel inside index.html: each file of
    // its own was one more request through the window's event loop, which is
    // busy drawing the first frames while the page starts. The first view's
    // faces travel inside the script (src/styles/fonts.ts) for the same reason.
    viteSingleFile({ useRecommendedBuildConfig: false, removeViteModuleLoader: true }),
    classicStartScript(),
  ],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: '_app/immutable',
    target: 'es2022',
    // The page's symbols and emoji as escapes: see classicStartScript.
    rolldownOptions: { output: { charset: 'ascii' } },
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
