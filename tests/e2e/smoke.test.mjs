// Starts the built executable once and checks that it is alive and whole.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { App, e2eTest, run } from './harness.mjs';
import { smokeCheck } from './smoke.mjs';

let app;
before(async () => {
  app = await App.start({ name: 'smoke' });
});
after(async () => {
  await app?.stop();
});

e2eTest('the app opens its window with the page and answers the bridge', () => app, smokeCheck);

e2eTest('run from the build tree, the window has its icon', () => app, async (app) => {
  const icon = await run('xprop', ['-id', app.window, '_NET_WM_ICON'], { env: app.env });
  assert.match(icon, /Icon \(\d+ x \d+\)/);
});
