// Helpers of the application benchmark: statistics, process memory from /proc,
// source clips and subtitle files, and ffmpeg timed on its own.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { run } from '../../tests/e2e/harness.mjs';
import { writeSrt } from '../../tests/e2e/fixtures.mjs';

// ---- statistics --------------------------------------------------------------

export function median(xs) {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/** The p-th percentile (0..100), nearest rank. */
export function percentile(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))];
}

/** Intervals between successive animation-frame timestamps. */
export function frameStats(stamps) {
  const gaps = [];
  for (let i = 1; i < stamps.length; i++) gaps.push(stamps[i] - stamps[i - 1]);
  return {
    frames: stamps.length,
    median: median(gaps),
    p95: percentile(gaps, 95),
    max: gaps.length ? Math.max(...gaps) : NaN,
    over50: gaps.filter((g) => g > 50).length,
  };
}

// ---- processes ---------------------------------------------------------------

function procStat(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const close = stat.lastIndexOf(')');
  const fields = stat.slice(close + 2).split(' ');
  return { comm: stat.slice(stat.indexOf('(') + 1, close), ppid: Number(fields[1]) };
}

/** Every living descendant of pid with its command name. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const { comm, ppid } = procStat(entry);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(entry), comm });
    } catch {
      // ended while we looked
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      out.push(c);
      walk(c.pid);
    }
  };
  walk(pid);
  return out;
}

/** CPU seconds used by a process itself, and by its children that it has waited for. */
export function cpuOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const tick = 100; // USER_HZ on Linux
    return { self: (Number(f[11]) + Number(f[12])) / tick, children: (Number(f[13]) + Number(f[14])) / tick };
  } catch {
    return { self: NaN, children: NaN };
  }
}

/** CPU seconds so far of the app's UI process, its finished tools (ffmpeg) and its web process. */
export function appCpu(pid) {
  const ui = cpuOf(pid);
  const web = descendants(pid)
    .filter((p) => p.comm.startsWith('WebKitWebProces'))
    .reduce((acc, p) => acc + cpuOf(p.pid).self, 0);
  return { ui: ui.self, tools: ui.children, web };
}

/** Resident and proportional set size of one process, in MiB. */
export function memoryOf(pid) {
  const kb = (text, key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? NaN);
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    let pss = NaN;
    try {
      pss = kb(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'), 'Pss');
    } catch {
      // not readable: leave it out
    }
    return { rss: kb(status, 'VmRSS') / 1024, pss: pss / 1024 };
  } catch {
    return { rss: NaN, pss: NaN };
  }
}

/**
 * The memory of a web-view application: its own (UI) process, WebKit's web
 * process and its network process. The sandbox's bwrap wrappers are left out.
 */
export function appMemory(pid) {
  const sum = (procs) =>
    procs.reduce((acc, p) => {
      const m = memoryOf(p.pid);
      return { rss: acc.rss + m.rss, pss: acc.pss + m.pss };
    }, { rss: 0, pss: 0 });
  const tree = descendants(pid);
  return {
    ui: memoryOf(pid),
    web: sum(tree.filter((p) => p.comm.startsWith('WebKitWebProces'))),
    network: sum(tree.filter((p) => p.comm.startsWith('WebKitNetworkPr'))),
    gpu: sum(tree.filter((p) => p.comm.startsWith('WebKitGPUProces'))),
  };
}

// ---- ffmpeg on its own ---------------------------------------------------------

/** The ffmpeg program and arguments the media engine builds for a proxy or an export. */
export async function mediaArgv(helper, ...args) {
  const lines = (await run(helper, args)).split('\n');
  lines.pop(); // after the last newline
  return { ffmpeg: lines[0], args: lines.slice(1) };
}

/**
 * Writes the page cache's dirty pages out and lets the kernel's deferred work
 * on them finish, before a timed run. Without it the write-back and the freeing
 * of one run's output (tens of megabytes, on a disk mounted with discard) fell
 * into whichever run came next: kernel workers used up to 1.5 CPU-s during a
 * 6.5-s render, which made either side of a pair look up to 15 % slower.
 */
export async function settleDisk(ms = 500) {
  spawnSync('sync');
  await new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Runs a command as a shell would with its output thrown away and returns its
 * wall time (ms); standard output is read when `countProgress` is set (the
 * number of progress blocks ffmpeg wrote comes back with it).
 */
export function timeCommand({ ffmpeg, args }, { countProgress = false } = {}) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const child = spawn(ffmpeg, args, { stdio: ['ignore', countProgress ? 'pipe' : 'ignore', 'ignore'] });
    let blocks = 0;
    let tail = '';
    if (countProgress) {
      child.stdout.on('data', (d) => {
        const text = tail + d;
        const lines = text.split('\n');
        tail = lines.pop();
        for (const l of lines) if (l.startsWith('progress=')) blocks++;
      });
    }
    child.on('error', reject);
    child.on('close', (code) => {
      const ms = performance.now() - t0;
      if (code !== 0) reject(new Error(`${ffmpeg} ${args.join(' ')} exited with ${code}`));
      else resolve({ ms, blocks });
    });
  });
}

// ---- sources -------------------------------------------------------------------

async function cached(file, make) {
  if (fs.existsSync(file)) return file;
  const partial = `${file}.partial${path.extname(file)}`;
  await make(partial);
  fs.renameSync(partial, file);
  return file;
}

/**
 * A 1920 × 1080, 25 fps H.264 + AAC clip of the given length, made the same
 * way as the media engine's benchmark clip; kept between runs.
 */
export function clip1080p(dir, seconds) {
  return cached(path.join(dir, `source-1080p-${seconds}s.mp4`), (out) => {
    process.stderr.write(`bench: making a ${seconds}-s 1920x1080 clip...\n`);
    return run('nice', [
      'ffmpeg', '-v', 'error', '-y',
      '-f', 'lavfi', '-i', `testsrc2=size=1920x1080:rate=25:duration=${seconds}`,
      '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
      '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', out,
    ]);
  });
}

/**
 * The source of the page-scale sessions: long enough for thousands of cues but
 * cheap to render a proxy of (640 × 360 at 5 frames per second, no sound).
 */
export function scaleClip(dir, seconds) {
  return cached(path.join(dir, `source-360p-5fps-${seconds}s.mp4`), (out) => {
    process.stderr.write(`bench: making a ${seconds}-s 640x360 clip...\n`);
    return run('nice', [
      'ffmpeg', '-v', 'error', '-y',
      '-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=5:duration=${seconds}`,
      '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-g', '10', out,
    ]);
  });
}

/** `count` cues spread evenly over `seconds`, each on for 80 % of its slot, two lines of text. */
export function spreadSrt(dir, count, seconds) {
  const slot = seconds / count;
  const cues = [];
  for (let i = 0; i < count; i++) {
    cues.push({
      start: i * slot,
      end: i * slot + slot * 0.8,
      text: `Repliken nummer ${i + 1}, med <i>kursiv</i> text\noch en andra rad här`,
    });
  }
  return writeSrt(dir, `cues-${count}.srt`, cues);
}

// ---- the machine ---------------------------------------------------------------

async function firstLine(cmd, args) {
  try {
    return (await run(cmd, args)).split('\n')[0].trim();
  } catch {
    return 'unknown';
  }
}

export async function machine() {
  const cpus = os.cpus();
  return {
    cpu: `${cpus.length} × ${cpus[0]?.model ?? 'unknown CPU'}`,
    memory: `${(os.totalmem() / 2 ** 30).toFixed(1)} GiB`,
    kernel: `${os.type()} ${os.release()}`,
    os: (fs.readFileSync('/etc/os-release', 'utf8').match(/^PRETTY_NAME="?([^"\n]*)/m) ?? [])[1] ?? 'unknown',
    webkit: await firstLine('pkg-config', ['--modversion', 'webkitgtk-6.0']),
    gtk: await firstLine('pkg-config', ['--modversion', 'gtk4']),
    ffmpeg: (await firstLine('ffmpeg', ['-version'])).replace(/ Copyright.*/, ''),
    node: process.version,
    date: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
  };
}

export const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');
