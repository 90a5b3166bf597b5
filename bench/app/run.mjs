// The application benchmark behind `make bench`: the real executable under
// Xvfb, driven through the end-to-end harness, every figure next to the limit
// it is held against, measured in the same run (ratios, since absolute times
// on a shared machine drift). Prints one Markdown report and keeps a copy in
// the work folder.
//
// Configuration (CMake's bench target sets it):
//   VORLINT_APP, VORLINT_DRAG_SOURCE   the app and the drag-source helper (as for the e2e suite)
//   BENCH_BARE_VIEW                    the bare GTK + WebKitGTK window (start-up baseline)
//   BENCH_STAMP_EXEC                   writes the process start time, then execs the program
//   BENCH_MEDIA_ARGV                   prints the media engine's ffmpeg argument vectors
//   BENCH_MEDIA                        the media engine's own benchmark (optional)
//   BENCH_WORK                         work folder (source clips are kept there between runs)
//   VORLINT_UI_DIR                     the page's folder (its parse and script-build benchmark)
// Knobs: BENCH_ONLY=startup,preview,overlay,export,scale,page,media (default all); BENCH_CUES the page-scale cue counts;
//   BENCH_SOURCES=20,60,300 the preview sources' lengths in seconds; BENCH_RUNS scales the repeat counts (default 1).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, requireEnv, sleep, waitUntil } from '../../tests/e2e/harness.mjs';
import {
  appCpu,
  appMemory,
  cpuOf,
  clip1080p,
  frameStats,
  load,
  machine,
  median,
  mediaArgv,
  scaleClip,
  settleDisk,
  spreadSrt,
  timeCommand,
} from './lib.mjs';

const work = path.resolve(process.env.BENCH_WORK || 'bench-work');
fs.mkdirSync(work, { recursive: true });
process.env.VORLINT_E2E_OUT ||= path.join(work, 'runs');
const only = new Set((process.env.BENCH_ONLY || 'startup,preview,overlay,export,scale,page,media').split(','));
const scale = Number(process.env.BENCH_RUNS || 1);
const runs = (n) => Math.max(1, Math.round(n * scale));
const previewLengths = (process.env.BENCH_SOURCES || '20,60,300').split(',').map(Number);
const argvHelper = () => requireEnv('BENCH_MEDIA_ARGV');

const DEBOUNCE_MS = 250;
const log = (msg) => process.stderr.write(`bench: ${msg}\n`);
const f0 = (x) => (Number.isFinite(x) ? x.toFixed(0) : '–');
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : '–');
const f2 = (x) => (Number.isFinite(x) ? x.toFixed(2) : '–');
const f3 = (x) => (Number.isFinite(x) ? x.toFixed(3) : '–');
const verdict = (ok) => (ok ? 'met' : '**missed**');

const report = [];
const out = (line = '') => report.push(line);
const table = (head, rows) => {
  out(`| ${head.join(' | ')} |`);
  out(`|${head.map(() => '---').join('|')}|`);
  for (const r of rows) out(`| ${r.join(' | ')} |`);
  out();
};

// ---- the page --------------------------------------------------------------------

const videoState = (app) =>
  app.exec(`const v = document.querySelector('.stage video');
    return v ? { src: v.currentSrc || v.src, readyState: v.readyState, paused: v.paused } : null;`);
const jobOf = (src) => Number(/[?&]v=(\d+)/.exec(src ?? '')?.[1] ?? NaN);

async function waitForJob(app, n, timeout) {
  return waitUntil(
    async () => {
      const v = await videoState(app);
      return v && jobOf(v.src) === n && v.readyState >= 2 && v;
    },
    { timeout, interval: 50, what: `the preview of job ${n}` },
  );
}

/** The number of the newest script the page has written (its newest render job). */
function newestJob(app) {
  let n = 0;
  for (const f of fs.readdirSync(app.runFolder)) {
    const m = /^vorlint_(\d+)\.ass$/.exec(f);
    if (m) n = Math.max(n, Number(m[1]));
  }
  return n;
}

/**
 * Records in the page the last slider input and every proxy the preview loads
 * (`window.__bench`), for `settledJob` and the latency figures.
 */
async function watchLoads(app) {
  await app.exec(`window.__bench = { lastInput: null, loads: [] };
    document.addEventListener('input', (e) => {
      if (e.target && e.target.type === 'range') window.__bench.lastInput = performance.now();
    }, true);
    const v = document.querySelector('.stage video');
    v.addEventListener('loadeddata', () => {
      window.__bench.loads.push({ t: performance.now(), src: v.currentSrc });
      dispatchEvent(new Event('vorlint-bench'));
    });`);
}

/**
 * Waits until the page expression is truthy and returns its value, checking it
 * inside the page whenever the bench's own page hooks announce a change (the
 * `vorlint-bench` event) and once a second besides, in calls of at most a
 * minute, inside the HTTP client's limits. Polling over WebDriver made the
 * driver, the UI process and the web view's main thread answer a request ten
 * times a second while the work being timed ran there; a page timer ten times
 * a second still woke the web process 600 times during a 1-minute render.
 * What is timed is stamped by the page itself, so how soon the wait notices
 * does not enter any figure.
 */
async function waitInPage(app, expr, { timeout, what }) {
  const deadline = Date.now() + timeout;
  await app.wd.request('POST', app.wd.s('/timeouts'), { script: 90000 });
  for (;;) {
    const value = await app.wd.executeAsync(
      `const done = arguments[0];
       const until = performance.now() + 60000;
       let timer = 0;
       const check = () => {
         const value = (${expr});
         if (!value && performance.now() <= until) return;
         clearInterval(timer);
         removeEventListener('vorlint-bench', check);
         done(value || null);
       };
       timer = setInterval(check, 1000);
       addEventListener('vorlint-bench', check);
       check();`,
    );
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
  }
}

/**
 * Waits until the preview shows the newest job after job `after` and no newer
 * one follows within the debounce and its two-frame wait (an input stream that
 * pauses longer than the debounce on a loaded machine starts two jobs).
 */
async function settledJob(app, after, timeout) {
  for (;;) {
    // The newest job after `after` whose proxy the preview has loaded.
    const shown = await waitInPage(
      app,
      `window.__bench.loads.map((l) => Number(/[?&]v=(\\d+)/.exec(l.src)?.[1])).filter((n) => n > ${after}).at(-1)`,
      { timeout, what: `the newest render job after job ${after}` },
    );
    if (shown === newestJob(app)) {
      await sleep(DEBOUNCE_MS + 200);
      if (newestJob(app) === shown) return shown;
    }
    after = shown;
  }
}

/** Puts the keyboard on the page itself, not on a control. */
async function focusPage(app) {
  await app.exec('document.activeElement?.blur?.()');
  await app.focus();
}

/** Animation-frame timestamps over `ms` of forward playback at normal speed. */
async function playbackFrames(app, ms) {
  await focusPage(app);
  await app.key('l');
  await app.waitFor("(() => { const v = document.querySelector('.stage video'); return v && !v.paused; })()", {
    timeout: 5000,
    what: 'playback to start',
  });
  await sleep(300);
  await app.exec(`window.__benchFrames = []; window.__benchStop = false;
    const tick = (t) => { window.__benchFrames.push(t); if (!window.__benchStop) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);`);
  await sleep(ms);
  const stamps = await app.exec('window.__benchStop = true; return window.__benchFrames;');
  await app.key('k');
  return frameStats(stamps);
}

// ---- 1. start-up ---------------------------------------------------------------

function launcher(name, program) {
  const stamp = path.join(work, `stamp-${name}`);
  const script = path.join(work, `launch-${name}.sh`);
  const q = (s) => `'${s.replace(/'/g, "'\\''")}'`;
  fs.writeFileSync(script, `#!/bin/sh\nexec ${q(requireEnv('BENCH_STAMP_EXEC'))} ${q(stamp)} ${q(program)} "$@"\n`, {
    mode: 0o755,
  });
  return { script, stamp };
}

/**
 * When the page painted its first frame with its fonts loaded, as a wall-clock
 * time: the page's own mark, or failing that its first contentful paint once
 * every font has loaded.
 */
async function interactiveAt(app) {
  const mark = await app
    .waitFor(
      `(() => { const m = performance.getEntriesByName('vorlint:interactive')[0];
         return m ? { at: performance.timeOrigin + m.startTime, origin: performance.timeOrigin, by: 'mark' } : null; })()`,
      { timeout: 4000, what: 'the interactive mark' },
    )
    .catch(() => null);
  if (mark) return mark;
  return app.waitFor(
    `(() => {
       if (document.fonts.status !== 'loaded') return null;
       const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
       if (!fcp) return null;
       const fonts = performance.getEntriesByType('resource').filter((e) => /\\.woff2?($|\\?)/.test(e.name));
       return { at: performance.timeOrigin + Math.max(fcp.startTime, ...fonts.map((e) => e.responseEnd)),
                origin: performance.timeOrigin, by: 'paint' };
     })()`,
    { timeout: 10000, what: 'the first contentful paint' },
  );
}

/** One start; with `keep` the app is left running for the caller to stop. */
async function startOnce(name, { script, stamp }, { keep = false } = {}) {
  fs.rmSync(stamp, { force: true });
  // Nothing looks at the window or the page until the start is long over: the
  // marks are time stamps, read afterwards.
  const app = await App.start({ binary: script, name: `startup-${name}`, quietMs: 3000 });
  let kept = false;
  try {
    const mark = await interactiveAt(app);
    const started = Number(fs.readFileSync(stamp, 'utf8')) / 1e6;
    // Let the first frames settle before reading memory.
    await sleep(1500);
    kept = keep;
    return { ms: mark.at - started, nav: mark.origin - started, by: mark.by, mem: appMemory(app.appPid), app };
  } catch (e) {
    await app.captureFailure(`startup-${name}`);
    throw e;
  } finally {
    if (!kept) await app.stop();
  }
}

/** One editing session on a started app: drop, preview, play, restyle. */
async function smallSession(app, video, srt) {
  await app.drop([video, srt]);
  await waitForJob(app, 1, 120000);
  await watchLoads(app);
  await playbackFrames(app, 1500);
  await app.exec("document.getElementById('size').focus()");
  await app.key('Right', 'Right', 'Right');
  await settledJob(app, 1, 120000);
  await sleep(1000);
}

async function startup() {
  const n = runs(10);
  const kinds = {
    bare: launcher('bare', requireEnv('BENCH_BARE_VIEW')),
    app: launcher('app', requireEnv('VORLINT_APP')),
  };
  const results = { bare: [], app: [] };
  // The first round only warms the caches; then the two alternate, and which
  // goes first alternates too, so that neither always starts while the other's
  // processes are still going away.
  for (let i = 0; i <= n; i++) {
    for (const kind of i % 2 ? ['bare', 'app'] : ['app', 'bare']) {
      const r = await startOnce(kind, kinds[kind]);
      log(`start-up ${kind} run ${i}: ${f0(r.ms)} ms (${r.by}; navigation started at ${f0(r.nav)} ms), UI ${f0(r.mem.ui.rss)} MiB, web ${f0(r.mem.web.rss)} MiB`);
      if (i > 0) results[kind].push(r);
    }
  }
  // Memory after a session: drop a clip and its cues, play, restyle once.
  const dir = path.join(work, 'startup');
  fs.mkdirSync(dir, { recursive: true });
  const video = await clip1080p(work, 20);
  const srt = spreadSrt(dir, 10, 20);
  const s = await startOnce('session', kinds.app, { keep: true });
  let after;
  try {
    await smallSession(s.app, video, srt);
    after = appMemory(s.app.appPid);
  } catch (e) {
    await s.app.captureFailure('startup-session');
    throw e;
  } finally {
    await s.app.stop();
  }

  const med = (kind, f) => median(results[kind].map(f));
  const bareMs = med('bare', (r) => r.ms);
  const appMs = med('app', (r) => r.ms);
  // Each round starts both programs back to back, so the ratio within a round
  // leaves out the machine's drift between rounds.
  const paired = median(results.app.map((r, i) => r.ms / results.bare[i].ms));
  out('## 1. Start-up');
  out();
  out(`Process start to the first frame painted with the page's fonts loaded, median of ${n} runs each, alternating, each going first in every other round ` +
      `(after one warm-up run each), both started by WebKitWebDriver under Xvfb. Interactive point taken by: ` +
      `app ${[...new Set(results.app.map((r) => r.by))].join('/')}, bare ${[...new Set(results.bare.map((r) => r.by))].join('/')}.`);
  out();
  table(
    ['', 'bare web view (blank page)', 'vorlint', 'ratio', 'goal', ''],
    [
      ['start-up (ms)', f0(bareMs), f0(appMs), f2(appMs / bareMs), '≤ 1.10', verdict(appMs / bareMs <= 1.1)],
      ['start-up, median of the ratios within a round', '', '', f2(paired), '≤ 1.10', verdict(paired <= 1.1)],
      ['of it: process start → navigation start (ms)', f0(med('bare', (r) => r.nav)), f0(med('app', (r) => r.nav)), f2(med('app', (r) => r.nav) / med('bare', (r) => r.nav)), '', ''],
      ['of it: navigation start → interactive (ms)', f0(med('bare', (r) => r.ms - r.nav)), f0(med('app', (r) => r.ms - r.nav)), '', '', ''],
    ],
  );
  const mem = (kind, part, key) => med(kind, (r) => r.mem[part][key]);
  const rows = [];
  for (const [part, label] of [['ui', 'UI process'], ['web', 'web process'], ['network', 'network process']]) {
    rows.push([
      `${label} RSS / PSS (MiB)`,
      `${f0(mem('bare', part, 'rss'))} / ${f0(mem('bare', part, 'pss'))}`,
      `${f0(mem('app', part, 'rss'))} / ${f0(mem('app', part, 'pss'))}`,
      `${f0(after[part].rss)} / ${f0(after[part].pss)}`,
      `${f0(mem('app', part, 'rss') - mem('bare', part, 'rss'))} / ${f0(after[part].rss - mem('bare', part, 'rss'))}`,
    ]);
  }
  out('Resident memory (RSS; PSS shares the libraries among the processes that map them):');
  out();
  table(['', 'bare, after start', 'vorlint, after start', 'vorlint, after a session', 'RSS over bare: start / session'], rows);
  const times = (kind) => results[kind].map((r) => f0(r.ms)).join(', ');
  out(`Runs (ms): bare ${times('bare')}; vorlint ${times('app')}. The session: drop a 20-s 1080p clip and 10 cues, ` +
      `first proxy, 1.5 s of playback, three size steps, second proxy.`);
  out();
}

// ---- 2. preview latency and 5. proxy growth ---------------------------------------

/**
 * A real mouse drag on a range input: press on its thumb, eight 5-px steps
 * 30 ms apart, release. One xdotool process runs the whole gesture, so a loaded
 * machine cannot stretch the pauses between the steps past the debounce.
 */
async function dragSlider(app, selector, direction) {
  const r = await app.rect(selector);
  const { min, max, value } = await app.exec(
    'const e = document.querySelector(arguments[0]); return { min: +e.min, max: +e.max, value: +e.value };',
    selector,
  );
  const { dx, dy } = await app.calibrate();
  const thumb = 8;
  const x0 = Math.round(r.x + dx + thumb + ((value - min) / (max - min)) * (r.width - 2 * thumb));
  const y = Math.round(r.y + dy + r.height / 2);
  await app.focus();
  const steps = [];
  for (let k = 1; k <= 8; k++) steps.push('mousemove', '--window', app.window, x0 + direction * k * 5, y, 'sleep', '0.03');
  await app.xdotool('mousemove', '--window', app.window, x0, y, 'sleep', '0.05', 'mousedown', '1', ...steps, 'mouseup', '1');
}

/** A fresh video element loading an existing proxy: what the web view's media stack costs alone. */
async function elementLoadMs(app, url) {
  await app.exec(`window.__benchLoad = null;
    const v = document.createElement('video');
    v.muted = true; v.preload = 'auto';
    v.style.cssText = 'position:fixed;left:0;top:0;width:64px;height:36px;opacity:0.01';
    const t0 = performance.now();
    v.addEventListener('loadeddata', () => { window.__benchLoad = performance.now() - t0; v.remove(); }, { once: true });
    v.src = arguments[0];
    document.body.appendChild(v);`, url);
  return app.waitFor('window.__benchLoad', { timeout: 30000, what: 'a bare video element to load' });
}

/**
 * A fresh app with the 1080p source of the given length and its cues dropped
 * and the first proxy shown; `fn(app, session)` runs on it, then the app ends.
 */
async function previewSession(name, seconds, fn) {
  const dir = path.join(work, `preview-${seconds}s`);
  fs.mkdirSync(dir, { recursive: true });
  const video = await clip1080p(work, seconds);
  const srt = spreadSrt(dir, Math.max(10, Math.round(seconds / 3)), seconds);
  const renderTimeout = Math.max(60000, seconds * 4000);
  const app = await App.start({ name });
  try {
    await app.drop([video, srt]);
    await waitForJob(app, 1, renderTimeout);
    return await fn(app, { dir, video, renderTimeout });
  } catch (e) {
    await app.captureFailure(name);
    throw e;
  } finally {
    await app.stop();
  }
}

function previewSource(seconds, repeats, { exportRuns = 0 } = {}) {
  return previewSession(`preview-${seconds}s`, seconds, async (app, { dir, video, renderTimeout }) => {
    await watchLoads(app);
    const rows = [];
    const withoutSpinner = [];
    // Each drag with the spinner as the user sees it is followed by one whose
    // spinner the page takes away as the job starts: the render against ffmpeg
    // alone without it shows what the spinner itself costs the render.
    for (let i = 0; i < 2 * repeats; i++) {
      const hidden = i % 2 === 1;
      if (hidden) await hideSpinnerInNextJob(app);
      await settleDisk();
      const before = newestJob(app);
      const cpu0 = appCpu(app.appPid);
      await dragSlider(app, '#size', (i >> 1) % 2 ? -1 : 1);
      const job = await settledJob(app, before, renderTimeout);
      const cpu1 = appCpu(app.appPid);
      const loaded = await app.waitFor(
        `window.__bench.loads.find((l) => /[?&]v=${job}$/.test(l.src)) || null`,
        { timeout: 5000, what: `the loadeddata of job ${job}` },
      );
      const { lastInput, origin, call } = await app.exec(`const at = (name) => performance.getEntriesByName(name).at(-1)?.startTime;
        return { lastInput: window.__bench.lastInput, origin: performance.timeOrigin,
                 call: at('vorlint:proxy-rendered') - at('vorlint:script-written') };`);
      const ass = path.join(app.runFolder, `vorlint_${job}.ass`);
      const proxy = path.join(app.runFolder, `vorlint_proxy_${job}.mp4`);
      const assAt = fs.statSync(ass).mtimeMs - origin;
      const proxyAt = fs.statSync(proxy).mtimeMs - origin;
      // A new file, as the app writes one per job: overwriting one frees the
      // old file's blocks inside the timed run.
      const bareOut = path.join(dir, `bare-proxy-${job}.mp4`);
      const argv = await mediaArgv(argvHelper(), 'proxy', video, ass, bareOut);
      await settleDisk();
      const bareCpu0 = cpuOf(process.pid).children;
      const bare = await timeCommand(argv);
      const bareCpu = cpuOf(process.pid).children - bareCpu0;
      fs.rmSync(bareOut, { force: true });
      const latency = loaded.t - lastInput;
      const row = {
        latency,
        bare: bare.ms,
        bareCpu,
        own: latency - DEBOUNCE_MS - bare.ms, // less the bare element's load, below
        toScript: assAt - lastInput - DEBOUNCE_MS,
        render: proxyAt - assAt,
        // The page's call of render_proxy, from its script on disk to the
        // answer: ffmpeg from its start to its exit, as the run alone is timed.
        call,
        toLoaded: loaded.t - proxyAt,
        jobs: job - before,
        cpuTools: cpu1.tools - cpu0.tools,
        cpuWeb: cpu1.web - cpu0.web,
        cpuUi: cpu1.ui - cpu0.ui,
      };
      log(`preview ${seconds}s run ${i + 1}${hidden ? ' (spinner hidden)' : ''}: ${JSON.stringify(Object.fromEntries(Object.entries(row).map(([k, v]) => [k, Math.round(v)])))}`);
      (hidden ? withoutSpinner : rows).push(row);
    }
    const url = (await videoState(app)).src;
    const element = [];
    for (let i = 0; i < 3; i++) element.push(await elementLoadMs(app, `${url}&bench=${i}`));
    // What the web view needs to load the proxy into any video element is not
    // the app's own overhead either: the figure leaves it out, as ffmpeg's time.
    for (const row of rows) row.own -= median(element);
    const exports = exportRuns ? await exportThroughBridge(app, video, seconds, exportRuns) : null;
    return { seconds, rows, withoutSpinner, element: median(element), exports };
  });
}

/** Makes the page take its spinner away as soon as its next render job starts building the script. */
async function hideSpinnerInNextJob(app) {
  await app.exec(`new PerformanceObserver((list, observer) => {
      if (!list.getEntriesByName('vorlint:script-building').length) return;
      observer.disconnect();
      window.vorlint.hideSpinner();
    }).observe({ type: 'mark' });`);
}

function previewReport(sources) {
  const m = (s, k) => median(s.rows.map((r) => r[k]));
  out('## 2. Preview latency');
  out();
  out('From the last input event of a real slider drag (xdotool) to the new proxy\'s `loadeddata`, less the 250 ms ' +
      'debounce, less the same ffmpeg argument vector run alone right after and less a bare video ' +
      'element\'s load of the same proxy (median of 3). Medians (ms).');
  out();
  table(
    ['source (1080p)', 'runs', 'jobs per drag', 'input → loadeddata', 'ffmpeg alone', 'own overhead', 'goal', '', 'of it: debounce end → script written', 'script → proxy written', 'proxy written → loadeddata', 'a bare video element loading the proxy'],
    sources.map((s) => [
      `${s.seconds} s`, String(s.rows.length), s.rows.map((r) => r.jobs).join(' '), f0(m(s, 'latency')), f0(m(s, 'bare')), f0(m(s, 'own')), '< 60',
      verdict(m(s, 'own') < 60), f0(m(s, 'toScript')), f0(m(s, 'render')), f0(m(s, 'toLoaded')), f0(s.element),
    ]),
  );
  out('CPU seconds from the drag to the new proxy\'s `loadeddata` (medians), against ffmpeg alone:');
  out();
  table(
    ['source', 'ffmpeg in the app', 'web process', 'UI process', 'ffmpeg alone'],
    sources.map((s) => [`${s.seconds} s`, f2(m(s, 'cpuTools')), f2(m(s, 'cpuWeb')), f2(m(s, 'cpuUi')), f2(m(s, 'bareCpu'))]),
  );
  out('The render in the app (the page\'s `render_proxy` call, from its script written to the answer) against the ' +
      'same ffmpeg argument vector alone right after it, the median of the ratios of each pair; the drags in ' +
      'between had the spinner taken away as their job started (CPU seconds of the UI process from the drag to ' +
      '`loadeddata`, medians):');
  out();
  const ratio = (rows) => median(rows.map((r) => r.call / r.bare));
  const mw = (s, k) => median(s.withoutSpinner.map((r) => r[k]));
  table(
    ['source', 'render / alone', 'goal', '', 'without the spinner', 'UI process, with / without the spinner'],
    sources.map((s) => [
      `${s.seconds} s`, f3(ratio(s.rows)), '≤ 1.05', verdict(ratio(s.rows) <= 1.05),
      s.withoutSpinner.length ? f3(ratio(s.withoutSpinner)) : '–',
      `${f2(m(s, 'cpuUi'))} / ${s.withoutSpinner.length ? f2(mw(s, 'cpuUi')) : '–'}`,
    ]),
  );
  out('## 5a. Proxy render time against source length');
  out();
  table(
    ['source (1080p, 25 fps)', 'ffmpeg alone (s)', 'per source second (ms)', 'script → proxy written in the app (s)'],
    sources.map((s) => [`${s.seconds} s`, f2(m(s, 'bare') / 1000), f0(m(s, 'bare') / s.seconds), f2(m(s, 'render') / 1000)]),
  );
}

// ---- 2b. the rendering overlay's own cost ---------------------------------------------

/**
 * What the web and UI processes spend, in shares of one core, to show the
 * rendering overlay over the stage, against the same page without it, with the
 * video paused and playing. A copy of the page's own overlay (taken during a
 * real render) is held over the stage, so that the figure is the drawing alone,
 * not `ffmpeg` competing for the same two cores (part 2 has the render itself).
 */
function overlayCost(seconds, windowMs, rounds) {
  return previewSession('overlay', seconds, async (app, { renderTimeout }) => {
    await app.exec(`const e = document.querySelector('#size');
      e.value = String(+e.value + 2); e.dispatchEvent(new Event('input', { bubbles: true }));`);
    // The markup stays in the page: a long string carried back and forth over
    // WebDriver crashed the app's UI process twice here (in JavaScriptCore).
    await app.waitFor("!!(window.__benchOverlay = document.querySelector('.rendering-overlay')?.outerHTML)", {
      timeout: 10000, what: 'the rendering overlay',
    });
    await waitForJob(app, 2, renderTimeout);
    await app.waitFor("!document.querySelector('.rendering-overlay')", { timeout: 10000, what: 'the overlay to go' });
    // Where the shell draws the page's spinners, the copy's spinner is handed
    // to it with the same call the page makes (platform/spinner.ts).
    const show = (on) => app.exec(`document.querySelector('.stage > .bench-overlay')?.remove();
      const shell = window.vorlint.drawsSpinners;
      if (arguments[0]) {
        const t = document.createElement('template');
        t.innerHTML = window.__benchOverlay;
        const o = t.content.firstElementChild;
        o.classList.add('bench-overlay');
        document.querySelector('.stage').appendChild(o);
        const el = o.querySelector('.spinner');
        if (shell && el) {
          const r = el.getBoundingClientRect();
          const cs = getComputedStyle(el);
          window.vorlint.showSpinner({ x: r.left, y: r.top, size: el.offsetWidth, border: parseFloat(cs.borderTopWidth),
            turnSeconds: parseFloat(cs.animationDuration), track: cs.borderRightColor, arc: cs.borderTopColor });
        }
      } else if (shell) {
        window.vorlint.hideSpinner();
      }`, on);
    const play = (on) => app.exec(`const v = document.querySelector('.stage video');
      if (arguments[0]) { v.loop = true; v.play(); } else v.pause();`, on);
    const share = async () => {
      await sleep(700);
      const a = appCpu(app.appPid);
      const t0 = Date.now();
      await sleep(windowMs);
      const b = appCpu(app.appPid);
      return (b.web - a.web + b.ui - a.ui) / ((Date.now() - t0) / 1000);
    };
    const rows = { paused: { off: [], on: [] }, playing: { off: [], on: [] } };
    for (let r = 0; r < rounds; r++) {
      for (const state of r % 2 ? ['playing', 'paused'] : ['paused', 'playing']) {
        await play(state === 'playing');
        for (const on of r % 2 ? [true, false] : [false, true]) {
          await show(on);
          rows[state][on ? 'on' : 'off'].push(await share());
        }
        await show(false);
      }
      log(`overlay round ${r + 1}: ${JSON.stringify(rows)}`);
    }
    await play(false);
    return rows;
  });
}

function overlayReport(rows, windowMs) {
  const pct = (x) => (Number.isFinite(x) ? `${(x * 100).toFixed(1)} %` : '–');
  const m = (xs) => median(xs);
  out('## 2b. The rendering overlay');
  out();
  out(`CPU of the web and UI processes together, in shares of one core, over ${windowMs / 1000}-s windows with a copy of ` +
      'the page\'s rendering overlay held over the stage and without it, alternating; medians of ' +
      `${rows.paused.on.length} windows each.`);
  out();
  const paused = m(rows.paused.on);
  const added = m(rows.playing.on) - m(rows.playing.off);
  table(
    ['video', 'without the overlay', 'with the overlay', 'the overlay adds', 'goal', ''],
    [
      ['paused', pct(m(rows.paused.off)), pct(paused), pct(paused - m(rows.paused.off)), '≤ 5 % with the overlay', verdict(paused <= 0.05)],
      ['playing', pct(m(rows.playing.off)), pct(m(rows.playing.on)), pct(added), '≤ 5 % added', verdict(added <= 0.05)],
    ],
  );
}

// ---- 3. export through the bridge ---------------------------------------------------

async function exportThroughBridge(app, video, duration, repeats) {
  const dir = path.join(work, 'export');
  fs.mkdirSync(dir, { recursive: true });
  // The page's newest script, as an export would write it.
  const job = jobOf((await videoState(app)).src);
  const ass = path.join(app.runFolder, `vorlint_${job}.ass`);
  const results = [];
  for (const [format, variant, ext] of [['mp4', '18', 'mp4'], ['prores', '3', 'mov']]) {
    const rows = [];
    for (let i = 0; i < repeats; i++) {
      const outPath = path.join(dir, `bridge_textad.${ext}`);
      // Alone first in every other run, so that neither always starts on the
      // heels of the other (the disk still writing its output, for one).
      const aloneFirst = i % 2 === 1;
      const alone = async () => {
        await settleDisk();
        const cpu = cpuOf(process.pid).children;
        const run = await timeCommand(
          await mediaArgv(argvHelper(), 'export', video, ass, path.join(dir, `bare_textad.${ext}`), format, variant),
          { countProgress: true },
        );
        return { ...run, cpu: cpuOf(process.pid).children - cpu };
      };
      const bare = aloneFirst ? await alone() : null;
      await settleDisk();
      const cpu0 = appCpu(app.appPid);
      await app.exec(
        `window.__benchExport = null;
         const args = arguments[0];
         (async () => {
           const events = [];
           const unlisten = await window.vorlint.listen('export-progress', (p) => events.push([performance.now(), p]));
           const t0 = performance.now();
           try {
             await window.vorlint.invoke('export_video', args);
             window.__benchExport = { ms: performance.now() - t0, t0, events };
           } catch (e) {
             window.__benchExport = { error: String(e.message) };
           } finally {
             unlisten();
             dispatchEvent(new Event('vorlint-bench'));
           }
         })();`,
        { video, ass, outPath, format, variant, duration },
      );
      const r = await waitInPage(app, 'window.__benchExport', { timeout: 30 * 60000, what: `the ${format} export` });
      if (r.error) throw new Error(`export_video failed: ${r.error}`);
      const cpu1 = appCpu(app.appPid);
      const { ms: bareMs, blocks, cpu: bareCpu } = bare ?? (await alone());
      const gaps = r.events.slice(1).map((e, k) => e[0] - r.events[k][0]);
      const row = {
        cpuTools: cpu1.tools - cpu0.tools, cpuWeb: cpu1.web - cpu0.web, cpuUi: cpu1.ui - cpu0.ui, bareCpu,
        ms: r.ms, bare: bareMs, events: r.events.length, blocks, gap: median(gaps), last: r.events.at(-1)?.[1] };
      log(`export ${format} run ${i + 1}${aloneFirst ? ' (alone first)' : ''}: bridge ${f0(row.ms)} ms, ffmpeg ${f0(row.bare)} ms, ${row.events} events / ${row.blocks} blocks`);
      rows.push(row);
    }
    results.push({ format, variant, rows });
  }
  return results;
}

function exportReport(exports, seconds) {
  out('## 3. Export through the bridge');
  out();
  out(`\`export_video\` invoked from the page (bridge, dispatcher, blocking pool, progress events back to the page) on the ` +
      `${seconds}-s 1080p clip, against the same ffmpeg argument vector run alone (its progress stream read and ` +
      `counted), back to back in pairs, which of the two goes first alternating. Medians. The goal is judged on ` +
      `the median of the ratios within a pair, which leaves out the machine's drift between pairs.`);
  out();
  const m = (r, k) => median(r.rows.map((x) => x[k]));
  const pairs = (r) => median(r.rows.map((x) => x.ms / x.bare));
  table(
    ['format', 'runs', 'through the bridge (s)', 'ffmpeg alone (s)', 'ratio of the medians', 'median of the ratios within a pair', 'goal', '', 'progress events / blocks ffmpeg wrote', 'median interval between events (ms)'],
    exports.map((r) => [
      `${r.format} ${r.variant}`, String(r.rows.length), f2(m(r, 'ms') / 1000), f2(m(r, 'bare') / 1000),
      f2(m(r, 'ms') / m(r, 'bare')), f2(pairs(r)), '≤ 1.02', verdict(pairs(r) <= 1.02),
      `${f0(m(r, 'events'))} / ${f0(m(r, 'blocks'))}`, f0(m(r, 'gap')),
    ]),
  );
  out(`Runs (s, through the bridge / alone): ${exports
    .map((r) => `${r.format} ${r.rows.map((x) => `${f2(x.ms / 1000)} / ${f2(x.bare / 1000)}`).join(', ')}`)
    .join('; ')}.`);
  out();
  out('CPU seconds during the export (medians):');
  out();
  table(
    ['format', 'ffmpeg in the app', 'web process', 'UI process', 'ffmpeg alone'],
    exports.map((r) => [`${r.format} ${r.variant}`, f2(m(r, 'cpuTools')), f2(m(r, 'cpuWeb')), f2(m(r, 'cpuUi')), f2(m(r, 'bareCpu'))]),
  );
}

// ---- 4. page scale ----------------------------------------------------------------

const scaleCounts = (process.env.BENCH_CUES || '10,100,1000,10000,50000,200000').split(',').map(Number);

async function scaleSession(video, srt, count, playMs) {
  const app = await App.start({ name: `scale-${count}` });
  try {
    // From the drop: the frame after the first one that shows the editor with its
    // timeline drawn, and the longest frame until the first proxy is shown.
    await app.exec(`window.__bench = {};
      window.vorlint.listen('drag-drop', (p) => {
        if (p.kind !== 'drop' || window.__bench.drop) return;
        const b = window.__bench;
        b.drop = performance.now();
        b.origin = performance.timeOrigin;
        let last = b.drop;
        b.maxGap = 0;
        b.long = [];
        const tick = (t) => {
          b.maxGap = Math.max(b.maxGap, t - last);
          if (t - last > 100) b.long.push([Math.round(last - b.drop), Math.round(t - last)]);
          last = t;
          if (b.drawn === undefined && document.querySelector('.tl-strip')?.width > 0) b.drawn = t;
          else if (b.drawn !== undefined && b.editor === undefined) b.editor = t;
          const v = document.querySelector('.stage video');
          if (v && /[?&]v=1\\b/.test(v.src) && v.readyState >= 2) {
            b.proxy = t;
            dispatchEvent(new Event('vorlint-bench'));
          } else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });`);
    await sleep(200);
    await app.drop([video, srt]);
    const b = await waitInPage(app, 'window.__bench.proxy ? window.__bench : null', { timeout: 600000, what: 'the first proxy' });
    const script = path.join(app.runFolder, 'vorlint_1.ass');
    const onDisk = fs.statSync(script).mtimeMs - b.origin;
    const scriptWritten = onDisk - b.editor;
    // The steps from the page's own marks (the first of each after the drop), the
    // script's arrival on disk from the file's time.
    const marks = await app.exec(`const out = {};
      for (const e of performance.getEntriesByType('mark'))
        if (e.startTime >= arguments[0] && !(e.name in out)) out[e.name] = e.startTime;
      return out;`, b.drop);
    const step = (from, to) => (marks[to] ?? NaN) - (marks[from] ?? NaN);
    const split = {
      read: step('vorlint:srt-reading', 'vorlint:srt-read'),
      parse: step('vorlint:srt-read', 'vorlint:srt-parsed'),
      state: step('vorlint:srt-parsed', 'vorlint:cues-set'),
      frame: b.editor - (marks['vorlint:cues-set'] ?? NaN),
      build: step('vorlint:script-building', 'vorlint:script-built'),
      bridge: onDisk - (marks['vorlint:script-built'] ?? NaN),
      answer: (marks['vorlint:script-written'] ?? NaN) - onDisk,
    };
    log(`frames over 100 ms (start after the drop, length): ${b.long.map(([a, l]) => `${a}+${l}`).join(' ')}; marks ` +
        Object.entries(marks).map(([k, v]) => `${k.replace('vorlint:', '')} ${Math.round(v - b.drop)}`).join(', ') +
        `; on disk ${Math.round(onDisk - b.drop)}`);
    await sleep(500);

    // A press on the cue at 40 % of the film: from the event to the frame that shows the selection.
    const click = await selectionClick(app, count);
    await app.key('Escape');
    const z1 = await playbackFrames(app, playMs);
    // About 50×: wheel notches over the middle of the track.
    const track = await app.rect('.tl-track');
    await app.focus();
    await app.pointerTo(track.x + track.width / 2, track.y + track.height / 2);
    for (let i = 0; i < 24; i++) await app.xdotool('click', 4);
    await sleep(500);
    const zoom = (await app.text('.zlvl'))?.trim();
    const z50 = await playbackFrames(app, playMs);
    const mem = appMemory(app.appPid);
    return { editor: b.editor - b.drop, gap: b.maxGap, proxy: b.proxy - b.drop, scriptWritten, split, click, z1, z50, zoom, web: mem.web.rss };
  } catch (e) {
    await app.captureFailure(`scale-${count}`);
    throw e;
  } finally {
    await app.stop();
  }
}

/** Clicks cue floor(0.4 × count) of a spread file (at zoom 1) and times the answer. */
async function selectionClick(app, count) {
  const seconds = Number(await app.eval('Number(document.querySelector(".timerow .clock").textContent.split("/")[1].split(":")[0]) * 60'));
  const slot = seconds / count;
  const t = (Math.floor(0.4 * count) + 0.4) * slot;
  const p = await app.exec(`const c = document.querySelector('.tl-content').getBoundingClientRect();
    const track = document.querySelector('.tl-track').getBoundingClientRect();
    window.__click = null;
    window.addEventListener('mousedown', (e) => {
      const at = e.timeStamp;
      requestAnimationFrame((t) => {
        window.__click = { frame: t - at, hint: document.querySelector('.hint-sel').textContent };
        dispatchEvent(new Event('vorlint-bench'));
      });
    }, { capture: true, once: true });
    return { x: c.left + (arguments[0] / arguments[1]) * c.width, y: track.top + track.height / 2 };`, t, seconds);
  await app.clickAt(p.x, p.y);
  const r = await waitInPage(app, 'window.__click', { timeout: 10000, what: 'the selection click' });
  if (r.hint.trim() !== '1 segment markerat') {
    log(`the click at ${f0(p.x)}, ${f0(p.y)} selected nothing (${r.hint.trim()})`);
    return NaN;
  }
  return r.frame;
}

async function pageScale() {
  const seconds = 600;
  const dir = path.join(work, 'scale');
  fs.mkdirSync(dir, { recursive: true });
  const video = await scaleClip(work, seconds);
  const srts = Object.fromEntries(scaleCounts.map((n) => [n, spreadSrt(dir, n, seconds)]));
  const n = runs(1);
  const res = Object.fromEntries(scaleCounts.map((c) => [c, []]));
  const loads = [load()];
  for (let i = 0; i < n; i++) {
    for (const count of scaleCounts) {
      const r = await scaleSession(video, srts[count], count, 8000);
      log(`scale ${count} run ${i + 1}: editor ${f0(r.editor)} ms (longest frame ${f0(r.gap)}), click ${f1(r.click)} ms, ` +
          `p95 ${f1(r.z1.p95)} / ${f1(r.z50.p95)} ms at ${r.zoom}, web ${f0(r.web)} MiB; steps ` +
          Object.entries(r.split).map(([k, v]) => `${k} ${f0(v)}`).join(', ') + ' ms');
      res[count].push(r);
    }
  }
  loads.push(load());
  const m = (count, f) => median(res[count].map(f));
  out('## 4. Page scale');
  out();
  out(`A ${seconds}-s source (640 × 360, 5 fps) with ${scaleCounts.map((c) => c.toLocaleString('en')).join(', ')} cues ` +
      `spread evenly, a fresh app per session, ${n} session(s) each; load average ${loads.join(' → ')}. Editor ` +
      `interactive: from the drop event reaching the page to the frame after the first one that shows the editor with ` +
      `its timeline drawn (reading the file, parsing, building the page state, laying out and painting). Longest ` +
      `frame: the longest animation-frame interval from the drop to the first proxy on screen. Script written: from ` +
      `the editor interactive to vorlint_1.ass on disk (two frames for the overlay, the script build, the bridge, the ` +
      `write). Selection click: a real click on the cue at 40 % of the film, from the event's time stamp to the next ` +
      `animation frame, which draws the selection. Frames: animation-frame intervals over 8 s of forward playback at ` +
      `1×. Web process: RSS after both playbacks.`);
  out();
  const base = scaleCounts[0];
  table(
    ['cues', 'editor interactive (ms)', 'longest frame (ms)', 'script written (ms)', 'first proxy (ms)', 'selection click (ms)',
     'zoom 1 p95 (ms)', `zoom ${res[base][0]?.zoom ?? '≈ 50×'} p95 (ms)`, 'web process RSS (MiB)'],
    scaleCounts.map((c) => [c.toLocaleString('en'), f0(m(c, (r) => r.editor)), f0(m(c, (r) => r.gap)),
      f0(m(c, (r) => r.scriptWritten)), f0(m(c, (r) => r.proxy)), f1(m(c, (r) => r.click)), f1(m(c, (r) => r.z1.p95)),
      f1(m(c, (r) => r.z50.p95)), f0(m(c, (r) => r.web))]),
  );
  out();
  out(`Where the time goes (ms, medians), from the page's performance marks and the script's file time: read (the ` +
      `file's text over the bridge, from the call to the answer parsed), parse (read into cues, in slices), state (the ` +
      `page state set), first frame (from then to the editor interactive: layout and paint), build (the script, in ` +
      `slices), to disk (from the script built to vorlint_1.ass written: the request over the bridge and the write), ` +
      `answer (from the file written to the page hearing so).`);
  out();
  const steps = ['read', 'parse', 'state', 'frame', 'build', 'bridge', 'answer'];
  table(
    ['cues', 'read', 'parse', 'state', 'first frame', 'build', 'to disk', 'answer', 'longest frame, drop → first proxy'],
    scaleCounts.map((c) => [c.toLocaleString('en'), ...steps.map((k) => f0(m(c, (r) => r.split[k]))), f0(m(c, (r) => r.gap))]),
  );
  const goals = [];
  const p95 = (count, z) => m(count, (r) => r[z].p95);
  if (res[50000]) {
    goals.push(
      ['50,000: drop → editor interactive (ms)', f0(m(50000, (r) => r.editor)), '≤ 3000', verdict(m(50000, (r) => r.editor) <= 3000)],
      ['50,000: selection click (ms)', f1(m(50000, (r) => r.click)), '≤ 50', verdict(m(50000, (r) => r.click) <= 50)],
      ...[['z1', 'zoom 1'], ['z50', `zoom ${res[50000][0]?.zoom}`]].map(([z, label]) => [
        `50,000: ${label} frame interval p95 / ${base} cues`, f2(p95(50000, z) / p95(base, z)), '≤ 1.2', verdict(p95(50000, z) / p95(base, z) <= 1.2)]),
      ['50,000: web process RSS over ' + base + ' cues (MiB)', f0(m(50000, (r) => r.web) - m(base, (r) => r.web)), '≤ 300',
        verdict(m(50000, (r) => r.web) - m(base, (r) => r.web) <= 300)],
    );
  }
  if (res[200000]) {
    goals.push(
      ['200,000: drop → editor interactive (ms)', f0(m(200000, (r) => r.editor)), '≤ 15000', verdict(m(200000, (r) => r.editor) <= 15000)],
      ['200,000: longest frame until the first proxy (ms)', f0(m(200000, (r) => r.gap)), '< 1000', verdict(m(200000, (r) => r.gap) < 1000)],
    );
  }
  if (goals.length) table(['goal', 'measured', 'limit', ''], goals);
}

// ---- page formats (the page's own benchmark) ------------------------------------------

/** Runs ui/bench (`npm run bench`: Node and the web view's JavaScriptCore) and returns what it prints. */
function pageFormats(sizes) {
  const uiDir = requireEnv('VORLINT_UI_DIR');
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, ['bench/run.mjs', ...sizes.map(String)], {
      cwd: uiDir,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let text = '';
    child.stdout.on('data', (d) => (text += d));
    child.on('close', (code) => (code === 0 ? resolve(text.trim()) : reject(new Error(`page benchmark exited with ${code}`))));
  });
}

async function pageReport() {
  const text = await pageFormats([100, 1000, 10000, 50000, 200000]);
  out("## 5b. Parse and script build against cue count (the page's own benchmark, ui/bench)");
  out();
  out('`parseSrt` and `buildAssScript` (1920 × 1080, every seventh cue with overrides), as `cd ui && npm run bench` ' +
      'prints them:');
  out();
  out('```');
  out(text);
  out('```');
  out();
}

// ---- the media engine's own benchmark -------------------------------------------------

function mediaBench() {
  const bin = process.env.BENCH_MEDIA;
  if (!bin) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const child = spawn(bin, [path.join(work, 'media'), String(runs(2))], { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.on('data', (d) => (text += d));
    child.on('close', (code) => (code === 0 ? resolve(text.trim()) : reject(new Error(`bench_media exited with ${code}`))));
  });
}

// ---- the run ------------------------------------------------------------------------

/**
 * A desktop has a session bus. Without one GIO autolaunches a bus for each new
 * X display, and that sometimes stalled a start by 3 s, at random in either
 * program; one bus for the whole run keeps that out of the figures.
 */
async function sessionBus() {
  if (process.env.DBUS_SESSION_BUS_ADDRESS) return null;
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.on('error', reject);
    daemon.on('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  // Ended with the run, never waited for.
  daemon.removeAllListeners('exit');
  daemon.stdout.destroy();
  daemon.unref();
  return daemon;
}

const bus = await sessionBus();
process.on('exit', () => bus?.kill());
const m = await machine();
const loadBefore = load();
const started = Date.now();
out(`# vorlint benchmark, ${m.date}`);
out();
out(`Machine: ${m.cpu}, ${m.memory}, ${m.os}, ${m.kernel}. WebKitGTK ${m.webkit}, GTK ${m.gtk}, ${m.ffmpeg}, node ${m.node}.`);
out();

if (only.has('startup')) {
  log('start-up');
  await startup();
}
if (only.has('preview') || only.has('export')) {
  // The export runs in the session of the first (shortest) source.
  const lengths = only.has('preview') ? previewLengths : previewLengths.slice(0, 1);
  const sources = [];
  for (const [k, seconds] of lengths.entries()) {
    log(`preview latency, ${seconds}-s source`);
    const repeats = only.has('preview') ? runs(seconds <= 20 ? 3 : 2) : 0;
    sources.push(await previewSource(seconds, repeats, { exportRuns: k === 0 && only.has('export') ? runs(2) : 0 }));
  }
  if (only.has('preview')) previewReport(sources);
  if (sources[0].exports) exportReport(sources[0].exports, lengths[0]);
}
if (only.has('overlay')) {
  log('rendering overlay');
  const windowMs = 5000;
  overlayReport(await overlayCost(previewLengths[0], windowMs, runs(4)), windowMs);
}
if (only.has('scale')) {
  log('page scale');
  await pageScale();
}
if (only.has('page')) {
  log('page formats');
  await pageReport();
}
if (only.has('media') && process.env.BENCH_MEDIA) {
  log('media engine (bench_media)');
  const text = await mediaBench();
  out('## Media engine (bench_media: the media layer called directly, against ffmpeg alone)');
  out();
  out(text);
  out();
}
out(`Load average (1, 5, 15 min) at the start: ${loadBefore}; at the end: ${load()}. ` +
    `Whole run: ${((Date.now() - started) / 60000).toFixed(1)} min.`);

const text = report.join('\n') + '\n';
fs.writeFileSync(path.join(work, 'report.md'), text);
process.stdout.write(`\n${text}`);
process.stderr.write(`bench: report kept in ${path.join(work, 'report.md')}\n`);
