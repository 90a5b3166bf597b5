// A transcript of 50,000 cues, one per word, dropped onto the real window: the
// editor opens, and a cue far into the film is picked after zooming in.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { App, e2eTest } from './harness.mjs';
import { longStillVideo, wordSrt } from './fixtures.mjs';

const COUNT = 50_000;
/** Seconds per word: 50,000 words and their pauses fill half an hour. */
const WORD = 0.03;
const SECONDS = 1800;

let app;
let video;
let srt;

before(async () => {
  app = await App.start({ name: 'long-film' });
  const media = path.join(app.runDir, 'media');
  fs.mkdirSync(media);
  video = await longStillVideo(media, SECONDS);
  srt = wordSrt(media, 'föreläsning.srt', COUNT, WORD);
});
after(async () => {
  await app?.stop();
});

/** The page point over the bars at `t` seconds into the film. */
const at = (t) =>
  app.exec(`const c = document.querySelector('.tl-content').getBoundingClientRect();
    const track = document.querySelector('.tl-track').getBoundingClientRect();
    return { x: c.left + (arguments[0] / arguments[1]) * c.width, y: track.top + track.height / 2 };`, t, SECONDS);

e2eTest('a 50,000-cue file opens the editor, and a cue far into the film is picked after zooming in', () => app, async (app) => {
  await app.drop([video, srt.file]);
  await app.waitFor("document.querySelector('.stage video')", { what: 'the editor', timeout: 60000 });
  // At zoom 1 the words are painted, not made into elements.
  assert.equal(await app.count('.tseg'), 0);
  await app.waitFor("(() => { const v = document.querySelector('.stage video'); return v && /[?&]v=1\\b/.test(v.src) && v.readyState >= 2; })()", {
    what: 'the first proxy',
    timeout: 120000,
  });
  // The file's text and the first script (megabytes each) went past the message
  // channel, on the side path the core serves off the UI thread.
  const side = await app.exec(`return performance.getEntriesByType('resource')
    .map((e) => e.name.match(/\\/(in|out)\\/[^/]+$/)?.[1]).filter(Boolean);`);
  assert.deepEqual(side.sort(), ['in', 'out']);

  // A press on empty track above the bars, 90 % into the film, moves the playhead
  // there; then wheel up (button 4) until the zoom stops at 200×.
  const track = await app.rect('.tl-track');
  await app.clickAt(track.x + track.width * 0.9, track.y + 6);
  for (let i = 0; i < 34; i++) await app.xdotool('click', 4);
  await app.waitFor("document.querySelector('.zlvl').textContent.trim() === '20000%'", { what: 'zoom 20000%' });
  // One frame on: the view follows the playhead.
  await app.key('Right');
  await app.waitFor("document.querySelector('.tc').textContent.endsWith(':00')", { what: 'the frame step' });
  const [h, m, sec] = (await app.text('.tc')).trim().split(':').map(Number);
  const playhead = h * 3600 + m * 60 + sec;
  app.log(`playhead ${playhead} s`);
  assert.ok(playhead > SECONDS * 0.85, `the playhead far into the film (${playhead} s)`);

  // Over the pause after the sentence at the playhead, the sentence's last word is on top.
  const target = Math.floor(playhead / (12 * WORD)) * 10 + 9;
  const t = srt.pauseAfter(target);
  const p = await at(t);
  assert.ok(p.x > track.x && p.x < track.x + track.width, `cue ${target + 1} in sight (x ${p.x})`);
  await app.clickAt(p.x, p.y);
  await app.waitFor("document.querySelector('.hint-sel').textContent.trim() === '1 segment markerat'", { what: 'one cue selected' });
  const start = srt.start(target);
  const mmss = (s) => `00:${String(Math.floor(s / 60)).padStart(2, '0')}:${String(Math.floor(s % 60)).padStart(2, '0')}`;
  assert.equal((await app.text('.scope-tag')).trim(), `Redigerar ${mmss(start)} – ${mmss(start + WORD * 0.9)}  ✕`);
  assert.equal(await app.count('.tseg.sel'), 1);
});
