// Runs the page benchmarks: Vite bundles the TypeScript modules once, then the
// bundle runs in Node and, where the `jsc` shell of the web view's engine
// (JavaScriptCore, package libjavascriptcoregtk-4.0-bin) is installed, in it too.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const root = fileURLToPath(new URL('..', import.meta.url));
// Cue counts from the arguments (`npm run bench -- 100 5000`), else the defaults.
const sizes = process.argv.slice(2).map(Number);
if (sizes.some((n) => !Number.isInteger(n) || n < 1)) {
  console.error('usage: npm run bench -- [cue count ...]');
  process.exit(2);
}
const out = mkdtempSync(path.join(os.tmpdir(), 'vorlint-bench-'));

function which(cmd) {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    const p = path.join(dir, cmd);
    try {
      execFileSync('test', ['-x', p]);
      return p;
    } catch {
      // not in this directory
    }
  }
  return null;
}

function print(engine, rows) {
  console.log(`\n${engine}: milliseconds over 31 runs after 3 warm-up runs, median (fastest)`);
  console.log('cues      parseSrt          buildAssScript (1920 × 1080)');
  const cell = (t) => `${t.median.toFixed(2)} (${t.min.toFixed(2)})`.padEnd(18);
  for (const r of rows) console.log(`${String(r.cues).padEnd(8)}  ${cell(r.parse)}${cell(r.build)}`);
}

try {
  await build({
    configFile: false,
    root,
    publicDir: false,
    logLevel: 'error',
    build: {
      ssr: 'bench/page-formats.ts',
      outDir: out,
      minify: false,
      target: 'es2022',
      rollupOptions: { output: { format: 'es', entryFileNames: 'page-formats.mjs' } },
    },
  });
  const bundle = path.join(out, 'page-formats.mjs');

  console.log(
    `${os.cpus().length} × ${os.cpus()[0]?.model ?? 'unknown CPU'}, load ${os.loadavg()[0].toFixed(1)}, ` +
      new Date().toISOString().slice(0, 10),
  );
  // Each engine runs the bundle in a process of its own, with a full collection
  // between timed runs (node --expose-gc, the jsc shell's gc()).
  const entry = path.join(out, 'entry.mjs');
  writeFileSync(
    entry,
    'globalThis.performance ??= { now: () => preciseTime() * 1000 };\n' +
      "import { run } from './page-formats.mjs';\n" +
      `const json = JSON.stringify(run(${sizes.length ? JSON.stringify(sizes) : ''}));\n` +
      "if (typeof print === 'function') print(json); else console.log(json);\n",
  );
  const rowsOf = (cmd, args) => JSON.parse(execFileSync(cmd, args, { encoding: 'utf8' }).trim().split('\n').pop());
  print(`Node ${process.version}`, rowsOf(process.execPath, ['--expose-gc', entry]));

  const jsc = which('jsc');
  if (jsc) {
    print('JavaScriptCore (jsc shell, the web view engine)', rowsOf(jsc, ['-m', entry]));
  } else {
    console.log('\n(jsc not found: install libjavascriptcoregtk-4.0-bin to measure in the web view engine)');
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
