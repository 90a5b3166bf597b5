// Runs the page benchmarks in Node: Vite compiles the TypeScript modules on the fly.
import os from 'node:os';
import { createServer } from 'vite';

const server = await createServer({
  configFile: false,
  root: new URL('..', import.meta.url).pathname,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false },
  appType: 'custom',
});
try {
  const { run } = await server.ssrLoadModule('/bench/page-formats.ts');
  const rows = run();
  const load = os.loadavg()[0].toFixed(1);
  console.log(
    `node ${process.version}, ${os.cpus().length} × ${os.cpus()[0]?.model ?? 'unknown CPU'}, ` +
      `load ${load}, ${new Date().toISOString().slice(0, 10)}`,
  );
  console.log('milliseconds over 31 runs after 3 warm-up runs: median (fastest)');
  console.log('cues      parseSrt          buildAssScript (1920 × 1080)');
  const cell = (t) => `${t.median.toFixed(2)} (${t.min.toFixed(2)})`.padEnd(18);
  for (const r of rows) console.log(`${String(r.cues).padEnd(8)}  ${cell(r.parse)}${cell(r.build)}`);
} finally {
  await server.close();
}
