// What the window draws while the page waits on a render. The busy spinner is
// drawn by the window over the page's own, which stays hidden: on the real
// screen it sits on the page's spinner box, turns, and goes with the overlay.
// And a page taller than the window keeps a scrollbar of its own style, which
// a pointer motion does not animate.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { App, e2eTest, run, sleep } from './harness.mjs';
import { writeSrt } from './fixtures.mjs';

let app;
let video;
let srt;

before(async () => {
  app = await App.start({ name: 'spinner' });
  const media = path.join(app.runDir, 'media');
  fs.mkdirSync(media);
  // Long and large enough that a preview renders for a few seconds.
  video = path.join(media, 'lång.mp4');
  await run('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=s=1920x1080:r=25:d=30',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', video,
  ]);
  srt = writeSrt(media, 'lång.srt');
});
after(async () => {
  await app?.stop();
});

/** The window's pixels over the page box `r` (page coordinates), RGB rows. */
async function pixels(r) {
  const { dx, dy } = await app.calibrate();
  const file = path.join(app.runDir, 'window.png');
  await run('import', ['-window', String(app.window), file], { env: app.env });
  const w = Math.ceil(r.width) + 2;
  const h = Math.ceil(r.height) + 2;
  const x = Math.floor(r.x + dx) - 1;
  const y = Math.floor(r.y + dy) - 1;
  const rgb = path.join(app.runDir, 'box.rgb');
  await run('convert', [file, '-crop', `${w}x${h}+${x}+${y}`, '+repage', '-depth', '8', `rgb:${rgb}`]);
  return fs.readFileSync(rgb);
}

/** How many pixels are the accent (#ff7a45, within what smoothing leaves of it). */
const accent = (buf) => {
  let n = 0;
  for (let i = 0; i + 2 < buf.length; i += 3) if (buf[i] > 200 && buf[i + 1] > 80 && buf[i + 1] < 160 && buf[i + 2] < 120) n++;
  return n;
};

e2eTest('the window draws the turning spinner on the page spinner box while a preview renders', () => app, async (app) => {
  await app.drop([video, srt]);
  await app.waitFor("(() => { const v = document.querySelector('.stage video'); return v && /[?&]v=1\\b/.test(v.src) && v.readyState >= 2; })()", {
    what: 'the first proxy',
    timeout: 120000,
  });
  await app.exec(`const e = document.querySelector('#size');
    e.value = String(+e.value + 4); e.dispatchEvent(new Event('input', { bubbles: true }));`);
  await app.waitFor("!!document.querySelector('.rendering-overlay .spinner')", { what: 'the rendering overlay' });
  await sleep(300);
  const box = await app.rect('.rendering-overlay .spinner');
  assert.equal(await app.eval("getComputedStyle(document.querySelector('.rendering-overlay .spinner')).visibility"), 'hidden');
  const first = await pixels(box);
  await sleep(170); // a quarter of a turn
  const second = await pixels(box);
  assert.ok(await app.eval("!!document.querySelector('.rendering-overlay')"), 'still rendering');
  assert.ok(accent(first) >= 8, `the accent quarter on the page box (${accent(first)} pixels)`);
  assert.ok(accent(second) >= 8, `still there a moment later (${accent(second)} pixels)`);
  assert.notDeepEqual(first, second, 'it turns');

  await app.waitFor("!document.querySelector('.rendering-overlay')", { what: 'the render to end', timeout: 120000 });
  await sleep(300);
  assert.equal(accent(await pixels(box)), 0, 'gone with the overlay');
});

e2eTest('a page taller than the window scrolls under its own still scrollbar', () => app, async (app) => {
  await app.waitFor("!!document.querySelector('.stage video')", { what: 'the editor' });
  const { scrollHeight, innerHeight, innerWidth, clientWidth } = await app.exec(`return {
    scrollHeight: document.scrollingElement.scrollHeight, innerHeight, innerWidth,
    clientWidth: document.documentElement.clientWidth };`);
  // The editor is taller than the 1014 px this screen leaves the window.
  assert.ok(scrollHeight > innerHeight, `the page scrolls (${scrollHeight} in ${innerHeight})`);
  // WebKit's overlay scrollbar takes no width: it shows at every pointer
  // motion and fades out over the next seconds, whole-window frames that cost
  // the web and UI processes a quarter of a core for about two seconds after
  // each move when drawn in software (and slowed a render under it by 10 %).
  // The styled one takes its 10 px and is drawn once.
  assert.equal(innerWidth - clientWidth, 10, 'the styled scrollbar');
});
