import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The build output is embedded into the executable; file names under
// _app/immutable keep the layout that the asset table expects.
export default defineConfig({
  // Runes modules are compiled for the client everywhere, so the logic tests run
  // against the same reactive proxies as the page.
  plugins: [svelte({ dynamicCompileOptions: () => ({ generate: 'client' }) })],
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
