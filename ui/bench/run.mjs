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
  console.log(`node ${process.version}, ${os.cpus()[0]?.model ?? 'unknown CPU'}, ${new Date().toISOString().slice(0, 10)}`);
  console.log('median of 31 runs after 3 warm-up runs, milliseconds');
  console.log('cues      parseSrt  buildAssScript');
  for (const r of rows) {
    console.log(`${String(r.cues).padEnd(8)}  ${r.parseMs.toFixed(2).padStart(8)}  ${r.buildMs.toFixed(2).padStart(14)}`);
  }
} finally {
  await server.close();
}
