// The application spine, end to end: the real executable under Xvfb, driven
// through WebDriver; the bridge's error texts, the window's inner size and a
// real XDND drop that delivers paths to the page without navigating.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { landscapeVideo } from './fixtures.mjs';
import { App, e2eTest, waitUntil } from './harness.mjs';

let app;
before(async () => {
  app = await App.start({ name: 'spine' });
});
after(async () => {
  await app?.stop();
});

e2eTest('the compiled-in page loads from the app origin', () => app, async (app) => {
  assert.equal(await app.eval('document.title'), 'vorlint');
  const href = await app.eval('location.href');
  assert.doesNotMatch(href, /^(file|http|about):/, href);
  assert.equal(await app.eval('typeof window.vorlint.invoke'), 'function');
});

e2eTest('a command with a missing key rejects with the exact text', () => app, async (app) => {
  const res = await app.evalAsync("window.vorlint.invoke('render_proxy', { video: '/nowhere.mp4', ass: '/nowhere.ass' })");
  assert.deepEqual(res, { error: 'command render_proxy missing required key outMp4' });
});

e2eTest('probe_info reaches the page with its keys in the order the core wrote them', () => app, async (app) => {
  const video = await landscapeVideo(app.runDir);
  const res = await app.evalAsync(
    `window.vorlint.invoke('probe_info', { video: ${JSON.stringify(video)} }).then((info) => JSON.stringify(info))`,
  );
  assert.equal(res.error, undefined, res.error);
  // The text as the page sees it, not re-sorted by a parser on the way here.
  assert.match(res.value, /^\{"duration":6(\.\d+)?,"fps":25,"width":1280,"height":720\}$/);
});

e2eTest('the web view is 800 wide at start and exactly the size the page asks for', () => app, async (app) => {
  // The page fits the window's height to its content, so only the width is
  // fixed after start-up; a requested size must come out exact (the frame is
  // not part of the inner size).
  assert.equal(await app.eval('innerWidth'), 800);
  await app.evalAsync('window.vorlint.setSize(800, 600)');
  await app.waitFor('innerWidth === 800 && innerHeight === 600', { timeout: 15000, what: 'an 800 × 600 view' });
});

e2eTest('a real drop delivers absolute paths and the page stays', () => app, async (app) => {
  const dir = path.join(app.runDir, 'släppt mapp');
  fs.mkdirSync(dir);
  // Spaces, non-ASCII letters and a '#' must survive the URI list of XDND.
  const files = ['en fil å.txt', 'anteckning #2.txt'].map((n) => path.join(dir, n));
  for (const f of files) fs.writeFileSync(f, 'x');
  const before = await app.eval('location.href');
  await app.exec(`window.__e2eDrops = [];
    window.vorlint.listen('drag-drop', (p) => window.__e2eDrops.push(p));`);
  await app.drop(files);
  const events = await waitUntil(
    () => app.eval("window.__e2eDrops.some((e) => e.kind === 'drop') && window.__e2eDrops"),
    { timeout: 15000, what: 'a drop event' },
  );
  const drop = events.find((e) => e.kind === 'drop');
  assert.deepEqual(drop.paths, files);
  // The page hears the drag before the drop, so it can show the zone as active.
  const over = events.findIndex((e) => e.kind === 'over');
  assert.ok(over >= 0 && over < events.indexOf(drop), `events: ${events.map((e) => e.kind).join(', ')}`);
  assert.equal(await app.eval('location.href'), before);
  assert.equal(await app.eval('document.title'), 'vorlint');
});
