// One editing session on the real application, as a person would run it: drop
// a video and its subtitles, play and step, restyle one cue, export both
// formats, and restyle while an export runs. The tests build on each other in
// file order (node:test runs them one after the other).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { App, e2eTest, run, sleep, waitUntil } from './harness.mjs';
import {
  brightShare,
  darkerShare,
  grayFrame,
  landscapeVideo,
  mainCues,
  meanDiff,
  probeStreams,
  writeSrt,
} from './fixtures.mjs';

let app;
let media;
let video;
let srt;

before(async () => {
  app = await App.start({ name: 'session' });
  // A folder name with a space and a Swedish letter, as users' folders have.
  media = path.join(app.runDir, 'Mina filmer å');
  fs.mkdirSync(media);
  video = await landscapeVideo(media);
  srt = writeSrt(media, 'klipp.srt');
});
after(async () => {
  await app?.stop();
});

const proxyPath = (n) => path.join(app.runFolder, `vorlint_proxy_${n}.mp4`);
const videoState = () =>
  app.exec(`const v = document.querySelector('.stage video');
    if (!v) return null;
    return { src: v.currentSrc || v.src, readyState: v.readyState, paused: v.paused,
             currentTime: v.currentTime, playbackRate: v.playbackRate };`);
const buttons = () => app.eval("[...document.querySelectorAll('.transport .tbtn')].map((b) => b.textContent.trim())");
const jobOf = (src) => Number(/[?&]v=(\d+)/.exec(src ?? '')?.[1] ?? NaN);
/** Waits until the preview shows job n, loaded. */
const waitForJob = (n, timeout = 60000) =>
  waitUntil(
    async () => {
      const v = await videoState();
      return v && jobOf(v.src) === n && v.readyState >= 2 && v;
    },
    { timeout, what: `the preview of job ${n}` },
  );
/** The middle of a cue, where selecting it puts the playhead. */
const mid = (cue) => (cue.start + cue.end) / 2;

e2eTest('1: dropping a video and its .srt together opens the editor on the first proxy', () => app, async (app) => {
  assert.equal(await app.count('.dropzone'), 1);
  await app.drop([video, srt]);
  await app.waitFor("document.querySelector('.stage video')", { what: 'the editor' });
  const v = await waitForJob(1);
  assert.ok(fs.existsSync(proxyPath(1)), 'vorlint_proxy_1.mp4 in the temporary directory');
  assert.match(v.src, /^http:\/\/127\.0\.0\.1:\d+\//, 'the proxy comes from the loopback server');
  assert.equal(v.paused, true);
  assert.equal(v.currentTime, 0);
  assert.equal((await app.text('.tc')).trim(), '00:00:00:00');
  assert.equal((await app.text('.badge')).trim(), '25.00 fps');
  assert.equal(await app.count('.tseg'), mainCues.length);
  assert.deepEqual(await buttons(), ['◀◀ J', '▶ K', 'L ▶▶']);
  assert.equal((await app.text('.hint-sel')).trim(), 'Klicka väljer · Ctrl flera · Shift intervall');

  // What a person sees: the X screen shows the light-grey picture in the stage, not a black box.
  const stage = await app.rect('.stage');
  const { dx, dy } = await app.calibrate();
  const geo = await app.geometry();
  const shot = path.join(app.runDir, 'stage-on-screen.png');
  await run('import', ['-window', 'root', shot], { env: app.env });
  const inner = (v, size, origin) => Math.round(origin + v + size * 0.2);
  const crop = `${Math.round(stage.width * 0.6)}x${Math.round(stage.height * 0.6)}+${inner(stage.x, stage.width, geo.x + dx)}+${inner(stage.y, stage.height, geo.y + dy)}`;
  const mean = Number(await run('convert', [shot, '-crop', crop, '-format', '%[fx:mean]', 'info:']));
  assert.ok(mean > 0.6, `the stage on screen has mean brightness ${mean}`);

  const proxy = await probeStreams(proxyPath(1));
  const streams = proxy.streams.map((s) => [s.codec_type, s.codec_name, s.width, s.height]);
  assert.deepEqual(streams, [['video', 'h264', 640, 360]], 'a 640-wide picture without sound');
});

e2eTest('2: L twice plays at 2×, J plays backwards, K stops, arrows step one frame', () => app, async (app) => {
  await app.key('l', 'l');
  await app.waitFor("document.querySelector('.transport .tbtn:last-child').textContent.trim() === '2× ▶▶'");
  const v = await videoState();
  assert.equal(v.playbackRate, 2);
  assert.equal(v.paused, false);
  await waitUntil(async () => (await videoState()).currentTime > 1.2, { what: 'forward playback to pass 1.2 s' });

  await app.key('j');
  await app.waitFor("document.querySelector('.transport .tbtn').textContent.trim() === '◀◀ 1×'");
  const t1 = (await videoState()).currentTime;
  await waitUntil(async () => (await videoState()).currentTime < t1 - 0.15, {
    timeout: 15000,
    what: `playback backwards from ${t1} s`,
  });
  assert.equal((await videoState()).paused, true, 'the element is paused while the page moves it backwards');

  await app.key('k');
  await app.waitFor("document.querySelector('.transport .tbtn').textContent.trim() === '◀◀ J'");
  assert.deepEqual(await buttons(), ['◀◀ J', '▶ K', 'L ▶▶']);
  const stopped = (await videoState()).currentTime;
  await sleep(300);
  assert.equal((await videoState()).currentTime, stopped, 'K leaves the picture still');

  // Frame steps land on exact frames of the 25 fps source.
  const frame = Math.round(stopped * 25);
  const atFrame = (n) =>
    waitUntil(async () => Math.abs((await videoState()).currentTime - n / 25) < 1e-6, {
      timeout: 15000,
      what: `frame ${n}`,
    });
  await app.key('Right');
  await atFrame(frame + 1);
  await app.key('Right');
  await atFrame(frame + 2);
  await app.key('Left');
  await atFrame(frame + 1);
  const tc = (await app.text('.tc')).trim();
  const n = frame + 1;
  assert.equal(tc, `00:00:${String(Math.floor(n / 25)).padStart(2, '0')}:${String(n % 25).padStart(2, '0')}`);

  // Held, an arrow keeps stepping until it is released (hold as long as a
  // loaded machine needs to show three steps), then the picture rests.
  await app.keyDown('Right');
  try {
    await waitUntil(async () => Math.round((await videoState()).currentTime * 25) >= n + 3, {
      timeout: 20000,
      what: 'a held arrow to keep stepping',
    });
  } finally {
    await app.keyUp('Right');
  }
  await sleep(300);
  const rest = (await videoState()).currentTime;
  await sleep(400);
  assert.equal((await videoState()).currentTime, rest, 'stepping stops with the key');
});

e2eTest('3: restyling cue 2 renders once, marks it, and changes only its frames', () => app, async (app) => {
  const cue = mainCues[1];
  await app.click('.tseg', { index: 1 });
  await app.waitFor("document.querySelectorAll('.tseg.sel').length === 1 && document.querySelectorAll('.tseg')[1].classList.contains('sel')", {
    what: 'cue 2 selected',
  });
  assert.equal((await app.text('.scope-tag')).trim(), 'Redigerar 00:00:02 – 00:00:03  ✕');
  // Selecting a cue puts the playhead in its middle.
  await waitUntil(async () => Math.abs((await videoState()).currentTime - mid(cue)) < 0.03, {
    what: 'the playhead in the middle of cue 2',
  });
  const tcBefore = (await app.text('.tc')).trim();

  const job = jobOf((await videoState()).src);
  // The core removes a superseded proxy once another is shown: keep this one to compare with.
  const beforeProxy = path.join(app.runDir, `before_${job}.mp4`);
  fs.copyFileSync(proxyPath(job), beforeProxy);
  // Ten quick steps of the size slider: one input each, sent 40 ms apart.
  await app.exec(`const size = document.getElementById('size');
    window.__e2eInputs = [];
    size.addEventListener('input', () => window.__e2eInputs.push(Date.now()));
    size.focus();`);
  await app.key('Right', 'Right', 'Right', 'Right', 'Right', 'Right', 'Right', 'Right', 'Right', 'Right');
  const inputs = await app.waitFor('window.__e2eInputs.length === 10 && window.__e2eInputs', { what: 'ten inputs' });
  const lastInput = Math.max(...inputs);
  // Past the debounce of the last input, the overlay stays up until the newest job is shown.
  await sleep(Math.max(0, lastInput + 400 - Date.now()));
  const shown = await waitUntil(
    async () => {
      const v = await videoState();
      const busy = await app.count('.rendering-overlay');
      return busy === 0 && jobOf(v.src) > job && v.readyState >= 2 && jobOf(v.src);
    },
    { timeout: 60000, what: 'the new preview' },
  );
  assert.equal(await app.eval("document.getElementById('size').value"), '54');
  // The arrows moved the slider, not the playhead.
  assert.equal((await app.text('.tc')).trim(), tcBefore);

  // One render reaches the core per pause of 250 ms in the inputs: exactly one
  // when the page saw the keys as one burst (a loaded machine can stretch it),
  // and the newest one 250 ms after the last input. (The page's clock and the
  // files' time stamps are the same system clock.)
  const scripts = fs
    .readdirSync(app.runFolder)
    .map((f) => Number(/^vorlint_(\d+)\.ass$/.exec(f)?.[1]))
    .filter((n) => n > job)
    // Superseded scripts are removed by the core as soon as they are no longer needed.
    .map((n) => ({ n, at: fs.statSync(path.join(app.runFolder, `vorlint_${n}.ass`), { throwIfNoEntry: false })?.mtimeMs }))
    .filter((x) => x.at !== undefined);
  const timing = `inputs at +${inputs.map((t) => t - inputs[0]).join(', +')} ms; scripts ${scripts
    .map((x) => `${x.n} at +${Math.round(x.at - inputs[0])}`)
    .join(', ')}`;
  assert.ok(scripts.length >= 1, timing);
  const pauses = inputs.slice(1).filter((t, i) => t - inputs[i] > 250).length;
  assert.ok(scripts.length <= 1 + pauses, `${scripts.length} renders for ${pauses} pauses: ${timing}`);
  assert.equal(shown, Math.max(...scripts.map((x) => x.n)), 'the newest render is shown');
  assert.ok(fs.existsSync(proxyPath(shown)));
  const ass = path.join(app.runFolder, `vorlint_${shown}.ass`);
  const written = fs.statSync(ass).mtimeMs;
  assert.ok(written >= lastInput + 240, `the newest script ${Math.round(written - lastInput)} ms after the last input: ${timing}`);
  assert.match(fs.readFileSync(ass, 'utf8'), /\\fs54\\c&HFFFFFF\\bord0\\shad0\\4c&H000000\\4a&H66&\}<i>Åsa/);

  const classes = await app.eval("[...document.querySelectorAll('.tseg')].map((s) => s.classList.contains('custom'))");
  assert.deepEqual(classes, [false, true, false, false]);

  // Only cue 2's frames change: compare the old and the new proxy.
  const textBand = { x0: 0.2, y0: 0.7, x1: 0.8, y1: 0.95 };
  const before2 = await grayFrame(beforeProxy, mid(cue));
  const after2 = await grayFrame(proxyPath(shown), mid(cue));
  assert.ok(meanDiff(before2, after2, textBand) > 2, 'cue 2 looks different');
  for (const other of [mainCues[0], mainCues[2]]) {
    const a = await grayFrame(beforeProxy, mid(other));
    const b = await grayFrame(proxyPath(shown), mid(other));
    assert.ok(meanDiff(a, b, textBand) < 0.5, `cue at ${mid(other)} s unchanged (${meanDiff(a, b, textBand)})`);
  }
});

e2eTest('3b: Shift-click selects a range, the wheel zooms the timeline, Escape clears', () => app, async (app) => {
  // Cue 2 is still selected and is the anchor.
  await app.click('.tseg', { index: 3, fx: 0.8, modifiers: ['shift'] });
  await app.waitFor("document.querySelectorAll('.tseg.sel').length === 3", { what: 'cues 2 to 4 selected' });
  assert.deepEqual(await app.eval("[...document.querySelectorAll('.tseg')].map((s) => s.classList.contains('sel'))"), [
    false,
    true,
    true,
    true,
  ]);
  assert.equal((await app.text('.scope-tag')).trim(), 'Redigerar 3 segment  ✕');
  assert.equal((await app.text('.hint-sel')).trim(), '3 segment markerade');

  // Wheel up over empty track (button 4) zooms in by 1.18; the fit button goes back.
  const track = await app.rect('.tl-track');
  await app.clickAt(track.x + track.width * 0.3, track.y + 8, { button: 4 });
  await app.waitFor("document.querySelector('.zlvl').textContent.trim() === '118%'", { what: 'zoom 118%' });
  await app.click('.zbtn[title="Anpassa"]');
  await app.waitFor("document.querySelector('.zlvl').textContent.trim() === '100%'", { what: 'zoom back to 100%' });

  await app.key('Escape');
  await app.waitFor("document.querySelectorAll('.tseg.sel').length === 0", { what: 'the selection cleared' });
  assert.equal((await app.text('.scope-tag')).trim(), 'Redigerar grundstil');
});

async function exportAndCheck(format, expectedName) {
  await app.exec(`window.__e2eProgress = [];
    window.vorlint.listen('export-progress', (p) => window.__e2eProgress.push(p));`);
  await app.click('.cta');
  await app.waitFor("document.querySelector('.cta').disabled", { timeout: 15000, what: 'the export to start' });
  const status = await app.waitFor(
    "document.querySelector('.status')?.textContent.trim() || document.querySelector('.error')?.textContent",
    { timeout: 120000, what: `the ${format} export to finish` },
  );
  assert.equal(status, `✅ Sparad bredvid originalet: ${expectedName}`);
  const progress = await app.eval('window.__e2eProgress');
  assert.ok(progress.length >= 2, `progress events: ${progress}`);
  assert.equal(progress.at(-1), 100);
  assert.ok(progress.every((p) => p >= 0 && p <= 100));
  assert.equal(await app.eval("document.querySelector('.cta').disabled"), false);
  return path.join(media, expectedName);
}

/** The burnt-in text and its plate at cue 1 (default style: 44 px, y 10 %, plate 60 %). */
async function assertBurntIn(output) {
  const cue = mainCues[0];
  const src = await grayFrame(video, mid(cue));
  const out = await grayFrame(output, mid(cue));
  // "Hej världen" sits centred with its bottom edge 625 px down the 720-px
  // frame; its plate spans about 560..720 × 580..625.
  const plate = { x0: 0.45, y0: 0.815, x1: 0.55, y1: 0.86 };
  assert.ok(darkerShare(out, src, plate, 60) > 0.4, `plate share ${darkerShare(out, src, plate, 60)}`);
  assert.ok(brightShare(out, plate, 235) > 0.05, `text share ${brightShare(out, plate, 235)}`);
  // Between cues the picture is the source's.
  const gapSrc = await grayFrame(video, 1.8);
  const gapOut = await grayFrame(output, 1.8);
  assert.ok(meanDiff(gapSrc, gapOut) < 3, 'no text between cues');
}

e2eTest('4a: MP4 export (CRF 20) lands next to the source with picture, text and the original sound', () => app, async (app) => {
  assert.equal((await app.text('.seg-opt.active .seg-val')).trim(), 'CRF 20');
  const out = await exportAndCheck('mp4', 'klipp_textad.mp4');
  const info = await probeStreams(out);
  const v = info.streams.find((s) => s.codec_type === 'video');
  const a = info.streams.find((s) => s.codec_type === 'audio');
  assert.deepEqual([v.codec_name, v.pix_fmt, v.width, v.height], ['h264', 'yuv420p', 1280, 720]);
  assert.equal(a?.codec_name, 'aac', 'the sound is copied');
  assert.ok(Math.abs(Number(info.format.duration) - 6) < 0.2);
  await assertBurntIn(out);
});

e2eTest('4b: ProRes export (HQ) lands next to the source as 10-bit 4:2:2 with PCM sound', () => app, async (app) => {
  await app.click('.seg-chev', { index: 1 });
  await app.waitFor("document.querySelector('.qpop')", { what: 'the ProRes popover' });
  assert.equal((await app.text('.qpop .grp')).trim(), 'ProRes · profil');
  await app.exec(
    "[...document.querySelectorAll('.qpop .qitem')].find((b) => b.textContent.includes('ProRes 422 HQ')).setAttribute('data-e2e', 'hq')",
  );
  await app.click('.qpop .qitem[data-e2e="hq"]');
  await app.waitFor("!document.querySelector('.qpop')", { what: 'the popover to close' });
  assert.equal((await app.text('.seg-opt.active .seg-name')).trim(), 'ProRes');
  assert.equal((await app.text('.seg-opt.active .seg-val')).trim(), 'HQ');

  const out = await exportAndCheck('prores', 'klipp_textad.mov');
  const info = await probeStreams(out);
  const v = info.streams.find((s) => s.codec_type === 'video');
  const a = info.streams.find((s) => s.codec_type === 'audio');
  assert.deepEqual([v.codec_name, v.profile, v.pix_fmt, v.width, v.height], ['prores', 'HQ', 'yuv422p10le', 1280, 720]);
  assert.equal(a?.codec_name, 'pcm_s16le');
  // The vendor sits in each ProRes frame's header: size, 'icpf', header size, version, vendor.
  const frame = await run('ffmpeg', ['-v', 'error', '-i', out, '-map', '0:v:0', '-c', 'copy', '-frames:v', '1', '-f', 'data', '-'], {
    encoding: 'buffer',
  });
  assert.equal(frame.subarray(4, 8).toString('latin1'), 'icpf');
  assert.equal(frame.subarray(12, 16).toString('latin1'), 'apl0');
  await assertBurntIn(out);
});

e2eTest('6: a style edit renders a new preview while an export runs, and keys still work', () => app, async (app) => {
  const job = jobOf((await videoState()).src);
  const outFile = path.join(media, 'klipp_textad.mov');
  const before = fs.statSync(outFile).mtimeMs;
  await app.exec(`window.__e2eProgress = [];
    window.vorlint.listen('export-progress', (p) => window.__e2eProgress.push(p));
    window.__e2eKeys = [];
    addEventListener('keydown', (e) => window.__e2eKeys.push(e.key + '@' + e.target.tagName), true);`);
  await app.click('.cta');
  await app.waitFor("document.querySelector('.export-card')", { timeout: 15000, what: 'the export overlay' });

  // The window answers keys while ffmpeg encodes.
  await app.key('l');
  await app
    .waitFor("document.querySelector('.transport .tbtn:last-child').textContent.trim() === '1× ▶▶'", {
      timeout: 15000,
      what: 'L to be handled during the export',
    })
    .catch(async (e) => {
      const v = await videoState();
      throw new Error(`${e.message}; keys seen: ${await app.eval('window.__e2eKeys.join(" ")')}; video: ${JSON.stringify(v)}`);
    });
  assert.equal(await app.eval("document.querySelector('.cta').disabled"), true, 'the key was handled while exporting');
  await app.key('k');

  // A base-style edit (nothing is selected) renders a new preview meanwhile.
  await app.exec("document.getElementById('plateOpacity').focus()");
  await app.key('Right', 'Right', 'Right');
  const shown = await waitUntil(
    async () => {
      const v = await videoState();
      return jobOf(v.src) > job && v.readyState >= 2 && jobOf(v.src);
    },
    { timeout: 60000, what: 'a new preview during the export' },
  );
  assert.match(fs.readFileSync(path.join(app.runFolder, `vorlint_${shown}.ass`), 'utf8'), /\\4a&H5E&/);

  const status = await app.waitFor("document.querySelector('.status')?.textContent.trim()", {
    timeout: 120000,
    what: 'the export to finish',
  });
  assert.equal(status, '✅ Sparad bredvid originalet: klipp_textad.mov');
  assert.equal((await app.eval('window.__e2eProgress')).at(-1), 100);
  assert.ok(fs.statSync(outFile).mtimeMs > before, 'the export was written again');
});
