// What the user sees when things go wrong: a subtitle file that cannot be
// read, a video that ffmpeg cannot render; and that the editor survives both
// and "Börja om" starts over with the styles kept. Tests run in file order.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { App, e2eTest, waitUntil } from './harness.mjs';
import { grayFrame, phoneVideo, portraitVideo, probeStreams, writeSrt } from './fixtures.mjs';

let app;
let media;
let video;
let srt;

const portraitCues = [
  { start: 0.3, end: 1.6, text: 'Stående bild' },
  { start: 1.2, end: 2.8, text: '<i>Överlappar den första</i>' },
];

before(async () => {
  app = await App.start({ name: 'errors' });
  media = path.join(app.runDir, 'media');
  fs.mkdirSync(media);
  video = await portraitVideo(media);
  srt = writeSrt(media, 'stående.srt', portraitCues);
});
after(async () => {
  await app?.stop();
});

const videoSrc = () => app.eval("document.querySelector('.stage video')?.src ?? null");
const jobOf = (src) => Number(/[?&]v=(\d+)/.exec(src ?? '')?.[1] ?? NaN);
const waitForNewPreview = (after) =>
  waitUntil(
    async () => {
      const v = await app.exec(`const v = document.querySelector('.stage video');
        return v && { src: v.src, ready: v.readyState >= 2 };`);
      return v && v.ready && jobOf(v.src) > after && jobOf(v.src);
    },
    { timeout: 60000, what: `a preview newer than job ${after}` },
  );

e2eTest('5a: a portrait video without sound opens with its own rate and a 640-wide proxy', () => app, async (app) => {
  await app.drop([video, srt]);
  const job = await waitForNewPreview(0);
  assert.equal((await app.text('.badge')).trim(), '29.97 fps');
  assert.equal(await app.count('.tseg'), 2);
  const proxy = await probeStreams(path.join(app.runFolder, `vorlint_proxy_${job}.mp4`));
  assert.deepEqual(
    proxy.streams.map((s) => [s.codec_type, s.width, s.height]),
    [['video', 640, 1138]],
  );
  // A base-style edit that must outlive "Börja om" below.
  await app.exec("document.getElementById('y').focus()");
  await app.key('End');
  await waitForNewPreview(job);
  assert.equal(await app.eval("document.getElementById('y').value"), '100');
});

e2eTest('5b: an unreadable .srt shows the reason and keeps the cues', () => app, async (app) => {
  let broken;
  let reason;
  if (process.getuid() === 0) {
    // Root reads any file whatever its mode; a directory cannot be read by anyone.
    broken = path.join(media, 'låst.srt');
    fs.mkdirSync(broken);
    reason = /\(os error 21\)$/;
  } else {
    broken = path.join(media, 'låst.srt');
    fs.writeFileSync(broken, '1\n00:00:00,000 --> 00:00:01,000\nHemlig\n');
    fs.chmodSync(broken, 0o000);
    reason = /\(os error 13\)$/;
  }
  const job = jobOf(await videoSrc());
  await app.drop([broken]);
  const error = await app.waitFor("document.querySelector('.error')?.textContent", { what: 'the error block' });
  assert.ok(error.startsWith('Kunde inte läsa .srt: '), error);
  assert.match(error, reason);
  assert.equal(await app.count('.tseg'), 2, 'the cues stay');
  // The batch still renders the session again, from the same cues.
  await waitForNewPreview(job);
  assert.equal(await app.count('.stage video'), 1, 'the editor stays');
});

e2eTest('5c: a video that cannot be rendered shows ffmpeg’s error and the editor stays usable', () => app, async (app) => {
  const broken = path.join(media, 'trasig.mp4');
  fs.writeFileSync(broken, 'det här är ingen film\n');
  const shownBefore = await videoSrc();
  await app.drop([broken]);
  const error = await app.waitFor(
    "document.querySelector('.error')?.textContent.startsWith('Proxy-rendering misslyckades:') && document.querySelector('.error').textContent",
    { timeout: 60000, what: 'the render error' },
  );
  assert.ok(error.split('\n').length >= 2, `ffmpeg's last lines follow: ${error}`);
  assert.equal(await videoSrc(), shownBefore, 'the previous preview stays on screen');
  // Usable: the transport still answers. (The height slider edited in 5a
  // still has the focus and would take the keys; a click elsewhere frees them.)
  await app.click('.keys');
  await app.key('l');
  await app.waitFor("document.querySelector('.transport .tbtn:last-child').textContent.trim() === '1× ▶▶'", {
    what: 'L to play',
  });
  await app.key('k');
  await app.waitFor("document.querySelector('.transport .tbtn:last-child').textContent.trim() === 'L ▶▶'", {
    what: 'K to stop',
  });
});

e2eTest('5d: "Börja om" returns to the drop zone and the next session keeps the styles', () => app, async (app) => {
  await app.click('.ghost');
  await app.waitFor("document.querySelector('.dropzone')", { what: 'the drop zone' });
  assert.equal((await app.text('.dz-hint')).trim(), '⬜ ingen film · ⬜ ingen .srt');

  await app.drop([video, srt]);
  await waitForNewPreview(0);
  assert.equal(await app.eval("document.getElementById('y').value"), '100');
  assert.equal(await app.count('.error'), 0, 'a new intake clears the old error');
});

e2eTest('5e: a phone clip turned by its display matrix and a UTF-16 .srt: the film’s text is upright, in place and in size', () => app, async (app) => {
  // A portrait phone clip: 640 × 360 pixels stored, a quarter turn in the display matrix.
  const phone = await phoneVideo(media);
  const srt16 = path.join(media, 'telefon.srt');
  const body = '1\r\n00:00:00,200 --> 00:00:02,800\r\nHej världen\r\n';
  fs.writeFileSync(srt16, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(body, 'utf16le')]));
  const job = jobOf(await videoSrc());
  await app.drop([phone, srt16]);
  await waitForNewPreview(job);
  assert.equal(await app.count('.tseg'), 1, 'the UTF-16 file gives its cue');
  // The stage shows the picture upright: the proxy is portrait.
  const shape = await app.exec("const v = document.querySelector('.stage video'); return [v.videoWidth, v.videoHeight];");
  assert.ok(shape[1] > shape[0], `proxy ${shape}`);
  // Back from the top (5a) to the bottom of the picture.
  await app.exec("document.getElementById('y').focus()");
  await app.key('Home');
  await waitForNewPreview(jobOf(await videoSrc()));
  assert.equal(await app.eval("document.getElementById('y').value"), '0');

  await app.click('.cta');
  const status = await app.waitFor(
    "document.querySelector('.status')?.textContent.trim() || document.querySelector('.error')?.textContent",
    { timeout: 120000, what: 'the export to finish' },
  );
  assert.equal(status, '✅ Sparad bredvid originalet: telefon_textad.mp4');
  const out = path.join(media, 'telefon_textad.mp4');
  const v = (await probeStreams(out)).streams.find((s) => s.codec_type === 'video');
  assert.deepEqual([v.width, v.height], [360, 640]);
  assert.ok(!(v.side_data_list ?? []).some((d) => d.rotation), 'no turn left for the player to make');

  // The plate as the page places it on a 360 × 640 picture: the default 44-px
  // text, its bottom edge at y 614 (height 0: 4 % above the bottom), one line,
  // centred. Sized for a 640 × 360 frame it would be 1.8 times as tall.
  const src = await grayFrame(out, 2.9); // after the cue: the bare picture
  const frame = await grayFrame(out, 1.5);
  let [x0, y0, x1, y1] = [frame.width, frame.height, -1, -1];
  for (let y = 0; y < frame.height; y++) {
    for (let x = 0; x < frame.width; x++) {
      if (src.data[y * frame.width + x] - frame.data[y * frame.width + x] >= 60) {
        [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
      }
    }
  }
  assert.ok(Math.abs(y1 - 614) <= 4, `plate bottom at ${y1}`);
  assert.ok(y1 - y0 >= 40 && y1 - y0 <= 70, `plate height ${y1 - y0}: one line of 44-px text`);
  assert.ok(Math.abs((x0 + x1) / 2 - 180) <= 4, `plate centred at ${(x0 + x1) / 2}`);
  assert.ok(x1 - x0 < 300, `plate width ${x1 - x0}`);
});
