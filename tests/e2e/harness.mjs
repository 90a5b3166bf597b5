// Shared harness of the end-to-end suite: a private X server, WebKit's WebDriver,
// one session on the real vorlint executable, real X input (xdotool) and real
// XDND drops from our drag-source helper. Every process is started here and
// ended here by its PID; logs and screenshots stay in the run folder when a
// test fails.
//
// Configuration comes from the environment (CTest sets it):
//   VORLINT_APP          the executable to test (required)
//   VORLINT_DRAG_SOURCE  the drag-source helper (required for drops)
//   VORLINT_E2E_OUT      folder for run folders (defaults to the OS temp dir)
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { test } from 'node:test';

const execFileP = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function requireEnv(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
}

async function freePort() {
  const srv = net.createServer();
  srv.listen(0, '127.0.0.1');
  await once(srv, 'listening');
  const { port } = srv.address();
  await new Promise((r) => srv.close(r));
  return port;
}

function childPids(ppid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: fields follow the last ')'.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === ppid) out.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return out;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function killAndWait(pid, { group = false, timeoutMs = 3000 } = {}) {
  if (!pid || !alive(pid)) return;
  const target = group ? -pid : pid;
  try {
    process.kill(target, 'SIGTERM');
  } catch {
    return;
  }
  const until = Date.now() + timeoutMs;
  while (alive(pid) && Date.now() < until) await sleep(50);
  if (alive(pid)) {
    try {
      process.kill(target, 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
}

/** Runs a program and returns its standard output; throws with its stderr on failure. */
export async function run(cmd, args, opts = {}) {
  try {
    const { stdout } = await execFileP(cmd, args, { maxBuffer: 256 * 1024 * 1024, encoding: opts.encoding ?? 'utf8', ...opts });
    return stdout;
  } catch (e) {
    throw new Error(`${cmd} ${args.join(' ')} failed: ${e.stderr || e.message}`);
  }
}

/** Polls fn until it returns a truthy value; throws with the last value or error otherwise. */
export async function waitUntil(fn, { timeout = 30000, interval = 100, what = 'condition' } = {}) {
  const until = Date.now() + timeout;
  let last;
  let lastErr;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      lastErr = e;
    }
    if (Date.now() > until) {
      const detail = lastErr ? `; last error: ${lastErr.message}` : `; last value: ${JSON.stringify(last)}`;
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${detail}`);
    }
    await sleep(interval);
  }
}

// Apps not stopped yet: if the test process dies first (an uncaught error, a
// signal), their processes are killed on the way out instead of lingering.
const running = new Set();
process.on('exit', () => {
  for (const app of running) app.killNow();
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => process.exit(128 + os.constants.signals[signal]));
}

class WebDriverError extends Error {}

/** The few WebDriver endpoints the suite needs, over the built-in fetch. */
class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.sessionId = null;
  }

  async request(method, url, body) {
    let res;
    try {
      res = await fetch(this.base + url, {
        method,
        headers: body ? { 'content-type': 'application/json; charset=utf-8' } : undefined,
        body: body ? JSON.stringify(body) : undefined,
      });
    } catch (e) {
      // fetch hides the reason (refused, reset) in its cause.
      throw new WebDriverError(`${method} ${url}: ${e.message}: ${e.cause?.message ?? 'no detail'}`);
    }
    const json = await res.json().catch(() => ({}));
    if (!res.ok) {
      const v = json.value ?? {};
      throw new WebDriverError(`${method} ${url}: ${v.error ?? res.status}: ${v.message ?? ''}`);
    }
    return json.value;
  }

  async newSession(binary, args) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    this.sessionId = value.sessionId;
    return value;
  }

  s(url) {
    return `/session/${this.sessionId}${url}`;
  }

  execute(script, args = []) {
    return this.request('POST', this.s('/execute/sync'), { script, args });
  }

  executeAsync(script, args = []) {
    return this.request('POST', this.s('/execute/async'), { script, args });
  }

  url() {
    return this.request('GET', this.s('/url'));
  }

  async screenshot() {
    return Buffer.from(await this.request('GET', this.s('/screenshot')), 'base64');
  }

  async deleteSession() {
    if (!this.sessionId) return;
    const id = this.sessionId;
    this.sessionId = null;
    await this.request('DELETE', `/session/${id}`);
  }
}

/**
 * One running application: Xvfb, WebKitWebDriver, the app under a session.
 * Use `await App.start()` and `await app.stop()` (or `withApp`).
 */
export class App {
  static async start(opts = {}) {
    const app = new App(opts);
    running.add(app);
    try {
      await app.#start();
    } catch (e) {
      app.failed = true;
      await app.stop();
      throw e;
    }
    return app;
  }

  /**
   * `env`: extra environment for the app (and the driver that starts it).
   * `quietMs`: after launching the app, leave it alone this long before the
   * first look at its window or page (benchmarks: the window search and the
   * page polls each start processes or run script in the app, and would take
   * CPU from the start being measured).
   */
  constructor({ binary = requireEnv('VORLINT_APP'), name = 'e2e', env = {}, quietMs = 0 } = {}) {
    this.binary = path.resolve(binary);
    this.extraEnv = env;
    this.quietMs = quietMs;
    const outRoot = process.env.VORLINT_E2E_OUT || os.tmpdir();
    fs.mkdirSync(outRoot, { recursive: true });
    this.runDir = fs.mkdtempSync(path.join(outRoot, `${name}-`));
    // The system temporary folder the app sees; its run folder is made inside.
    this.tmpDir = path.join(this.runDir, 'tmp');
    fs.mkdirSync(this.tmpDir);
    this.pids = [];
    this.logs = [];
    this.failed = false;
    this.offset = null;
  }

  /** The app's private folder for this run ("vorlint-XXXXXX" in tmpDir), where its scripts and proxies land. */
  get runFolder() {
    const ours = fs.readdirSync(this.tmpDir).filter((n) => /^vorlint-.{6}$/.test(n));
    if (ours.length !== 1) throw new Error(`expected one run folder in ${this.tmpDir}, found ${ours.join(', ') || 'none'}`);
    return path.join(this.tmpDir, ours[0]);
  }

  log(msg) {
    fs.appendFileSync(path.join(this.runDir, 'harness.log'), `${new Date().toISOString()} ${msg}\n`);
  }

  #spawnLogged(name, cmd, args, opts = {}) {
    const logPath = path.join(this.runDir, `${name}.log`);
    const fd = fs.openSync(logPath, 'a');
    const child = spawn(cmd, args, { stdio: ['ignore', fd, fd], ...opts });
    fs.closeSync(fd);
    this.logs.push(logPath);
    this.log(`started ${name} pid ${child.pid}: ${cmd} ${args.join(' ')}`);
    return child;
  }

  async #start() {
    // Xvfb picks a free display itself and tells us its number on fd 3.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', fs.openSync(path.join(this.runDir, 'xvfb.log'), 'a'), 'pipe'],
    });
    this.xvfbPid = xvfb.pid;
    let displayText = '';
    await waitUntil(
      async () => {
        const chunk = xvfb.stdio[3].read();
        if (chunk) displayText += chunk.toString();
        return displayText.includes('\n');
      },
      { timeout: 10000, interval: 20, what: 'Xvfb to report its display' },
    );
    this.display = `:${displayText.trim()}`;
    this.log(`Xvfb pid ${xvfb.pid} on ${this.display}`);

    this.env = {
      ...process.env,
      DISPLAY: this.display,
      GDK_BACKEND: 'x11',
      TMPDIR: this.tmpDir,
      // No desktop session here: keep GTK from waiting for the accessibility bus.
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      ...this.extraEnv,
    };
    delete this.env.WAYLAND_DISPLAY;
    // Held keys repeat like on a desktop (they do not by default under Xvfb).
    await run('xset', ['r', 'rate', '250', '30'], { env: this.env });

    this.port = await freePort();
    const driver = this.#spawnLogged('driver', 'WebKitWebDriver', [`--port=${this.port}`], {
      env: this.env,
      detached: true,
    });
    this.driverPid = driver.pid;
    this.wd = new WebDriver(this.port);
    await waitUntil(() => this.wd.request('GET', '/status').then(() => true), {
      timeout: 10000,
      what: 'WebKitWebDriver to answer',
    });

    await this.wd.newSession(this.binary, []);
    this.appPid = await waitUntil(() => childPids(this.driverPid)[0], { what: 'the app process' });
    this.log(`session ${this.wd.sessionId}, app pid ${this.appPid}`);
    if (this.quietMs) await sleep(this.quietMs);
    this.window = await this.#findWindow(this.appPid);
    this.log(`app window ${this.window}`);
    await this.waitFor('document.readyState === "complete" && !!window.vorlint', { what: 'the page to load' });
    // Every key the page sees, with where it went: the first thing to read when
    // a key seems to have been ignored.
    await this.exec(`window.__e2eKeyLog = [];
      for (const type of ['keydown', 'keyup']) {
        addEventListener(type, (e) => {
          const t = e.target;
          window.__e2eKeyLog.push([Math.round(performance.now()), type, e.key, e.repeat,
            t.tagName + (t.id ? '#' + t.id : '')]);
        }, true);
      }`);
  }

  async #findWindow(pid) {
    return waitUntil(
      async () => {
        const out = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { env: this.env }).catch(
          () => '',
        );
        const ids = out.split(/\s+/).filter(Boolean);
        // The largest visible window of the process is its main window.
        let best = null;
        let bestArea = 0;
        for (const id of ids) {
          const g = await this.geometry(id).catch(() => null);
          if (g && g.width * g.height > bestArea) {
            best = id;
            bestArea = g.width * g.height;
          }
        }
        return best;
      },
      { what: `a visible window of pid ${pid}` },
    );
  }

  /** Window position and size on the X screen. */
  async geometry(win = this.window) {
    const out = await run('xdotool', ['getwindowgeometry', '--shell', String(win)], { env: this.env });
    const kv = Object.fromEntries(out.trim().split('\n').map((l) => l.split('=')));
    return { x: +kv.X, y: +kv.Y, width: +kv.WIDTH, height: +kv.HEIGHT };
  }

  // ---- the page -------------------------------------------------------------

  /** Runs a function body in the page and returns its (JSON) result. */
  exec(body, ...args) {
    return this.wd.execute(body, args);
  }

  /** Evaluates an expression in the page. */
  eval(expr) {
    return this.wd.execute(`return (${expr});`);
  }

  /** Awaits a promise-valued expression in the page; rejections come back as {error}. */
  evalAsync(expr) {
    return this.wd.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expr})).then(
         (value) => done({ value: value === undefined ? null : value }),
         (e) => done({ error: String(e && e.message !== undefined ? e.message : e) }));`,
    );
  }

  /** Waits until the page expression is truthy and returns its value. */
  waitFor(expr, { timeout = 30000, what = expr } = {}) {
    return waitUntil(() => this.eval(expr), { timeout, what });
  }

  text(selector) {
    return this.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  }

  count(selector) {
    return this.eval(`document.querySelectorAll(${JSON.stringify(selector)}).length`);
  }

  /** The element's box in page (client) coordinates, or null. */
  rect(selector, index = 0) {
    return this.exec(
      `const el = document.querySelectorAll(arguments[0])[arguments[1]];
       if (!el) return null;
       const r = el.getBoundingClientRect();
       return { x: r.x, y: r.y, width: r.width, height: r.height };`,
      selector,
      index,
    );
  }

  // ---- real input -----------------------------------------------------------

  async xdotool(...args) {
    return run('xdotool', args.map(String), { env: this.env });
  }

  async focus() {
    await this.xdotool('windowfocus', '--sync', this.window);
  }

  /** Presses keys (xdotool key names: l, j, k, space, Right, Escape, shift+Tab). */
  async key(...keys) {
    await this.focus();
    await this.xdotool('key', '--clearmodifiers', '--delay', '40', ...keys);
  }

  /** Presses a key and keeps it down (it auto-repeats as a held key does) until keyUp. */
  async keyDown(keyName) {
    await this.focus();
    await this.xdotool('keydown', keyName);
  }

  async keyUp(keyName) {
    await this.xdotool('keyup', keyName);
  }

  /**
   * The offset from page (client) coordinates to window coordinates: the pointer
   * is moved to a known window point and the page reports where it saw it.
   */
  async calibrate() {
    if (this.offset) return this.offset;
    await this.exec(`window.__e2ePointer = null;
      if (!window.__e2ePointerHooked) {
        window.__e2ePointerHooked = true;
        addEventListener('mousemove', (e) => { window.__e2ePointer = { x: e.clientX, y: e.clientY }; }, true);
      }`);
    const probe = { x: 300, y: 300 };
    // Two moves, so that the second one is a real motion inside the page.
    await this.xdotool('mousemove', '--window', this.window, probe.x - 10, probe.y - 10);
    await sleep(50);
    await this.xdotool('mousemove', '--window', this.window, probe.x, probe.y);
    const seen = await this.waitFor('window.__e2ePointer', { timeout: 5000, what: 'the page to see the pointer' });
    this.offset = { dx: probe.x - seen.x, dy: probe.y - seen.y };
    this.log(`page-to-window offset ${JSON.stringify(this.offset)}`);
    return this.offset;
  }

  /** Moves the pointer to page coordinates (x, y). */
  async pointerTo(x, y) {
    const { dx, dy } = await this.calibrate();
    await this.xdotool('mousemove', '--window', this.window, Math.round(x + dx), Math.round(y + dy));
  }

  /** Clicks at page coordinates; modifiers are xdotool key names held around the click (e.g. 'shift'). */
  async clickAt(x, y, { button = 1, modifiers = [] } = {}) {
    await this.focus();
    await this.pointerTo(x, y);
    for (const m of modifiers) await this.xdotool('keydown', m);
    await this.xdotool('click', button);
    for (const m of modifiers.slice().reverse()) await this.xdotool('keyup', m);
  }

  /** Clicks an element: at its centre, or at the fraction (fx, fy) of its box. */
  async click(selector, { index = 0, fx = 0.5, fy = 0.5, ...opts } = {}) {
    const r = await this.rect(selector, index);
    if (!r) throw new Error(`no element ${selector}[${index}] to click`);
    await this.exec(`document.querySelectorAll(arguments[0])[arguments[1]].scrollIntoView({ block: 'nearest' });`, selector, index);
    const r2 = await this.rect(selector, index);
    await this.clickAt(r2.x + r2.width * fx, r2.y + r2.height * fy, opts);
  }

  // ---- drops ----------------------------------------------------------------

  /**
   * Drops files on the app's window with a real XDND drag: our helper window
   * offers the files, and the pointer presses on it, travels onto the app at
   * page point `at` (default: the middle of the drop zone or the page) and
   * releases there.
   */
  async drop(files, { at = null } = {}) {
    const helper = requireEnv('VORLINT_DRAG_SOURCE');
    const src = spawn(helper, files, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    src.stdout.on('data', (d) => {
      out += d;
    });
    src.stderr.on('data', (d) => fs.appendFileSync(path.join(this.runDir, 'drag-source.log'), d));
    try {
      await waitUntil(() => out.includes('ready'), { timeout: 10000, what: 'the drag source window' });
      const helperWin = await this.#findWindow(src.pid);
      const appGeo = await this.geometry();
      // Park the helper beside the app window, clear of it.
      await this.xdotool('windowmove', '--sync', helperWin, appGeo.x + appGeo.width + 40, 40);
      const hg = await this.geometry(helperWin);
      const target = at ?? (await this.#defaultDropPoint());
      const { dx, dy } = await this.calibrate();
      const tx = appGeo.x + Math.round(target.x + dx);
      const ty = appGeo.y + Math.round(target.y + dy);
      const sx = hg.x + Math.round(hg.width / 2);
      const sy = hg.y + Math.round(hg.height / 2);
      await this.xdotool('mousemove', sx, sy);
      await sleep(100);
      await this.xdotool('mousedown', 1);
      // Past the drag threshold inside the helper first, then across in steps
      // so both sides see enter and motion.
      for (let i = 1; i <= 4; i++) {
        await this.xdotool('mousemove', sx - i * 5, sy + i * 2);
        await sleep(30);
      }
      const steps = 12;
      for (let i = 1; i <= steps; i++) {
        const x = Math.round(sx + ((tx - sx) * i) / steps);
        const y = Math.round(sy + ((ty - sy) * i) / steps);
        await this.xdotool('mousemove', x, y);
        await sleep(40);
      }
      await sleep(150);
      await this.xdotool('mouseup', 1);
      await waitUntil(() => out.includes('drag-end'), { timeout: 5000, what: 'the drag to end' });
      this.log(`drop of ${files.join(', ')}: ${out.trim().replace(/\n/g, ' | ')}`);
      if (out.includes('drag-cancel')) throw new Error(`the drop was refused: ${out.trim()}`);
    } finally {
      await killAndWait(src.pid);
    }
  }

  async #defaultDropPoint() {
    return this.exec(`const el = document.querySelector('.dropzone') || document.querySelector('.stage') || document.body;
      const r = el.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + Math.min(r.height / 2, 200) };`);
  }

  // ---- evidence -------------------------------------------------------------

  async screenshot(name) {
    const file = path.join(this.runDir, `${name}.png`);
    try {
      fs.writeFileSync(file, await this.wd.screenshot());
    } catch (e) {
      this.log(`WebDriver screenshot failed (${e.message}); taking the X screen instead`);
      await run('import', ['-window', 'root', file], { env: this.env }).catch((err) =>
        this.log(`import failed: ${err.message}`),
      );
    }
    return file;
  }

  /** Saves what helps to understand a failure: the page's screen, the X screen, the DOM. */
  async captureFailure(label) {
    this.failed = true;
    const safe = label.replace(/[^\w.-]+/g, '_').slice(0, 80);
    await this.screenshot(`${safe}-page`).catch(() => {});
    await run('import', ['-window', 'root', path.join(this.runDir, `${safe}-screen.png`)], { env: this.env }).catch(
      () => {},
    );
    try {
      const html = await this.eval('document.documentElement.outerHTML');
      fs.writeFileSync(path.join(this.runDir, `${safe}-dom.html`), html);
      const keys = await this.eval('window.__e2eKeyLog ?? []');
      fs.writeFileSync(path.join(this.runDir, `${safe}-keys.txt`), keys.map((k) => k.join(' ')).join('\n') + '\n');
    } catch {
      // the page may be gone
    }
  }

  /** Kills everything at once, without waiting (for a process that is exiting). */
  killNow() {
    for (const [pid, group] of [[this.appPid, false], [this.driverPid, true], [this.xvfbPid, false]]) {
      if (!pid) continue;
      try {
        process.kill(group ? -pid : pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  }

  async stop() {
    running.delete(this);
    try {
      await this.wd?.deleteSession();
    } catch (e) {
      this.log(`ending the session failed: ${e.message}`);
    }
    // The app should be gone with the session; make sure of it, then of the driver and the X server.
    await killAndWait(this.appPid);
    await killAndWait(this.driverPid, { group: true });
    await killAndWait(this.xvfbPid);
    if (this.failed) {
      process.stderr.write(`e2e: logs and screenshots kept in ${this.runDir}\n`);
    } else {
      fs.rmSync(this.runDir, { recursive: true, force: true });
    }
  }
}

/**
 * A node:test test whose failure leaves screenshots, the DOM and the logs behind.
 * The body gets the running app (one per test file, shared by its tests).
 */
export function e2eTest(name, getApp, fn, opts = {}) {
  return test(name, opts, async (t) => {
    const app = getApp();
    if (!app) throw new Error('the application did not start');
    try {
      await fn(app, t);
    } catch (e) {
      await app.captureFailure(name);
      throw e;
    }
  });
}
