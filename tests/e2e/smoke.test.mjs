// Starts the built executable once and checks that it is alive and whole.
import { after, before } from 'node:test';
import { App, e2eTest } from './harness.mjs';
import { smokeCheck } from './smoke.mjs';

let app;
before(async () => {
  app = await App.start({ name: 'smoke' });
});
after(async () => {
  await app?.stop();
});

e2eTest('the app opens its window with the page and answers the bridge', () => app, smokeCheck);
