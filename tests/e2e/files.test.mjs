// Nothing lost, nothing shared: two windows with one temporary folder, names
// planted there by someone else, superseded previews, bad files dropped, and
// the window closed during an export. Tests run in file order on two apps.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { after, before } from 'node:test';
import { App, e2eTest, sleep, waitUntil } from './harness.mjs';
import { landscapeVideo, portraitVideo, probeStreams, writeSrt } from './fixtures.mjs';

let first;
let second;
let media;
let shared;
let victim;
const planted = [];
let stale;
let foreign;

before(async () => {
  first = await App.start({ name: 'files-first' });
  shared = first.tmpDir;
  media = path.join(first.runDir, 'media');
  fs.mkdirSync(media);
  // What another local user could leave in the shared folder: the page's own
  // file names as links to a file of ours, and a FIFO.
  victim = path.join(media, 'offer.txt');
  fs.writeFileSync(victim, 'must stay as it is\n');
  for (const name of ['vorlint_1.ass', 'vorlint_2.ass', 'vorlint_export.ass']) {
    fs.symlinkSync(victim, path.join(shared, name));
    planted.push(name);
  }
  execFileSync('mkfifo', [path.join(shared, 'vorlint_proxy_1.mp4')]);
  planted.push('vorlint_proxy_1.mp4');
  // A folder left by a crashed run of ours, and one of another user.
  stale = path.join(shared, 'vorlint-crash1');
  fs.mkdirSync(stale, { mode: 0o700 });
  fs.writeFileSync(path.join(stale, '.lock'), '');
  fs.writeFileSync(path.join(stale, 'vorlint_proxy_9.mp4'), 'old');
  if (process.getuid() === 0) {
    foreign = path.join(shared, 'vorlint-other1');
    fs.mkdirSync(foreign, { mode: 0o700 });
    fs.writeFileSync(path.join(foreign, '.lock'), '');
    fs.chownSync(foreign, 65534, 65534);
  }
  second = await App.start({ name: 'files-second', env: { TMPDIR: shared } });
});
after(async () => {
  await first?.stop();
  await second?.stop();
});

const runFolders = () => fs.readdirSync(shared).filter((n) => /^vorlint-.{6}$/.test(n) && n !== 'vorlint-other1');
const shownJob = (app) =>
  app.exec(`const v = document.querySelector('.stage video');
    return v && v.readyState >= 2 && Number(/[?&]v=(\\d+)/.exec(v.src)?.[1] ?? 0);`);
const previewAfter = (app, job) =>
  waitUntil(async () => {
    const n = await shownJob(app);
    return n > job && n;
  }, { timeout: 60000, what: `a preview newer than job ${job}` });
const runFolderOf = async (app) => app.evalAsync('window.vorlint.tempDir()').then((r) => r.value);

async function exportNow(app) {
  await app.click('.cta');
  await app.waitFor("document.querySelector('.cta').disabled", { timeout: 15000, what: 'the export to start' });
}
const exportResult = (app) =>
  app.waitFor("document.querySelector('.status')?.textContent.trim() || document.querySelector('.error')?.textContent", {
    timeout: 120000,
    what: 'the export to end',
  });

e2eTest('two windows with one TMPDIR each show and export their own film; planted names change nothing', () => first, async () => {
  const landscape = await landscapeVideo(media);
  const portrait = await portraitVideo(media);
  const landscapeSrt = writeSrt(media, 'klipp.srt');
  const portraitSrt = writeSrt(media, 'stående.srt');
  await first.drop([landscape, landscapeSrt]);
  await second.drop([portrait, portraitSrt]);
  await previewAfter(first, 0);
  await previewAfter(second, 0);

  const [a, b] = [await runFolderOf(first), await runFolderOf(second)];
  assert.notEqual(a, b);
  for (const dir of [a, b]) {
    assert.equal(path.dirname(dir), shared);
    assert.equal(fs.statSync(dir).mode & 0o777, 0o700, dir);
  }
  assert.ok(fs.existsSync(path.join(a, 'vorlint_proxy_1.mp4')));
  assert.equal((await probeStreams(path.join(a, 'vorlint_proxy_1.mp4'))).streams[0].width, 640);
  assert.equal((await probeStreams(path.join(b, 'vorlint_proxy_1.mp4'))).streams[0].height, 1138);

  await exportNow(first);
  await exportNow(second);
  assert.equal(await exportResult(first), '✅ Sparad bredvid originalet: klipp_textad.mp4');
  assert.equal(await exportResult(second), '✅ Sparad bredvid originalet: stående_textad.mp4');
  const sizes = async (f) => (await probeStreams(path.join(media, f))).streams.find((s) => s.codec_type === 'video');
  assert.deepEqual(
    [await sizes('klipp_textad.mp4'), await sizes('stående_textad.mp4')].map((s) => [s.width, s.height]),
    [[1280, 720], [720, 1280]],
  );
  // The export's script went with its export.
  assert.ok(!fs.existsSync(path.join(a, 'vorlint_export.ass')));

  assert.equal(fs.readFileSync(victim, 'utf8'), 'must stay as it is\n');
  for (const name of planted) assert.ok(fs.lstatSync(path.join(shared, name)), name);
  // The second start cleaned the crashed run's folder and left the rest.
  assert.ok(!fs.existsSync(stale), 'the stale folder of ours is gone');
  if (foreign) assert.ok(fs.existsSync(foreign), "another user's folder stays");
  assert.deepEqual(runFolders().sort(), [path.basename(a), path.basename(b)].sort());
});

e2eTest('twenty slider edits leave only the current proxy and script', () => first, async (app) => {
  const dir = await runFolderOf(app);
  let job = await shownJob(app);
  await app.exec("document.getElementById('size').focus()");
  for (let i = 0; i < 20; i++) {
    await app.key('Right');
    await sleep(300);
  }
  job = await previewAfter(app, job);
  // Let renders still queued end and the newest one be shown.
  await waitUntil(async () => {
    const n = await shownJob(app);
    const files = fs.readdirSync(dir).filter((f) => f !== '.lock');
    return files.length <= 2 && files.includes(`vorlint_proxy_${n}.mp4`) && files;
  }, { timeout: 60000, what: 'only the shown proxy and its script to remain' });
  const files = fs.readdirSync(dir).filter((f) => f !== '.lock').sort();
  const n = await shownJob(app);
  assert.deepEqual(files, [`vorlint_${n}.ass`, `vorlint_proxy_${n}.mp4`]);
  assert.ok(n >= job);
});

e2eTest('bad files read and dropped fail at once; the window stays responsive and small', () => second, async (app) => {
  const bad = path.join(app.runDir, 'bad');
  fs.mkdirSync(bad);
  const fifo = path.join(bad, 'rör.srt');
  execFileSync('mkfifo', [fifo]);
  const big = path.join(bad, 'stor.srt');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, 100 * 1024 * 1024);
  const zero = path.join(bad, 'noll.srt');
  fs.symlinkSync('/dev/zero', zero);
  const folder = path.join(bad, 'mapp.srt');
  fs.mkdirSync(folder);
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${app.appPid}/status`, 'utf8'))[1]);
  const rssBefore = rss();
  const table = [
    ['/dev/zero', 'Invalid argument (os error 22)'],
    [fifo, 'Invalid argument (os error 22)'],
    [folder, 'Is a directory (os error 21)'],
    [big, 'File too large (os error 27)'],
    [`${path.join(media, 'klipp.srt')}\u0000.srt`, 'Invalid argument (os error 22)'],
  ];
  for (const [file, why] of table) {
    assert.deepEqual(await app.evalAsync(`window.vorlint.readTextFile(${JSON.stringify(file)})`), { error: why }, file);
  }
  const drops = [
    [fifo, 'Invalid argument (os error 22)'],
    [big, 'File too large (os error 27)'],
    [zero, 'Invalid argument (os error 22)'],
  ];
  for (const [file, why] of drops) {
    // One after the other, each with a text other than the one before it.
    await app.drop([file]);
    const want = `Kunde inte läsa .srt: ${why}`;
    await app.waitFor(`document.querySelector('.error')?.textContent === ${JSON.stringify(want)}`, { what: want });
  }
  // A FIFO as the video: probing and rendering fail at once, the editor stays.
  const fifoVideo = path.join(bad, 'rör.mp4');
  execFileSync('mkfifo', [fifoVideo]);
  await app.drop([fifoVideo]);
  const error = await app.waitFor(
    "document.querySelector('.error')?.textContent.startsWith('Kunde inte starta ffmpeg') && document.querySelector('.error').textContent",
    { what: 'the render error' },
  );
  assert.equal(error, 'Kunde inte starta ffmpeg: Invalid argument (os error 22)');
  assert.equal(await app.eval('1 + 1'), 2);
  assert.ok(rss() - rssBefore < 50 * 1024, `memory grew by ${rss() - rssBefore} KiB`);
});

e2eTest('closing the window during an export: the film lands, then the app and its folder go', () => first, async (app) => {
  const out = path.join(media, 'klipp_textad.mov');
  const dir = await runFolderOf(app);
  await app.click('.seg-pick', { index: 1 });
  await app.waitFor("document.querySelectorAll('.seg-opt')[1].classList.contains('active')", { what: 'ProRes chosen' });
  await exportNow(app);
  await app.waitFor("document.querySelector('.export-card')", { what: 'the export overlay' });
  await app.key('ctrl+q');
  await waitUntil(() => !fs.existsSync(`/proc/${app.appPid}`), { timeout: 120000, what: 'the app to exit' });
  assert.ok(!fs.existsSync(dir), 'the run folder is gone');
  const info = await probeStreams(out);
  assert.ok(Math.abs(Number(info.format.duration) - 6) < 0.2, `duration ${info.format.duration}`);
  assert.deepEqual(fs.readdirSync(media).filter((f) => f.startsWith('.')), [], 'no partial file');
});

e2eTest('an app killed during an export leaves the earlier film as it was', () => second, async (app) => {
  const portrait = path.join(media, 'stående.mov');
  const job = await shownJob(app);
  await app.drop([portrait, path.join(media, 'stående.srt')]);
  await previewAfter(app, job);
  const out = path.join(media, 'stående_textad.mp4');
  const earlier = fs.readFileSync(out);
  const before = fs.readdirSync(media).filter((f) => !f.startsWith('.')).sort();
  await exportNow(app);
  await app.waitFor('document.querySelector(".export-card")', { what: 'the export overlay' });
  process.kill(app.appPid, 'SIGKILL');
  await waitUntil(() => !fs.existsSync(`/proc/${app.appPid}`), { what: 'the app to die' });
  await sleep(3000);  // ffmpeg, orphaned, may still write its hidden file
  assert.ok(fs.readFileSync(out).equals(earlier), 'the earlier export is byte for byte the same');
  assert.deepEqual(fs.readdirSync(media).filter((f) => !f.startsWith('.')).sort(), before);
});
