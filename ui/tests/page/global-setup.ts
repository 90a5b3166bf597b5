// Builds the page once into a private folder, makes a small preview video with
// ffmpeg and serves both from a loopback server for the page tests.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import sirv from 'sirv';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

const uiRoot = resolve(import.meta.dirname, '../..');

function makePreviewVideo(dir: string): string {
  // Two minutes of a dusk-like gradient with a burnt-in line, as a proxy with
  // subtitles would look; 5 frames a second and a key frame every second keep
  // it small and quick to seek. VP9 in WebM plays in every Chromium build.
  const out = join(dir, 'preview.webm');
  execFileSync(
    'ffmpeg',
    [
      '-hide_banner', '-loglevel', 'error', '-y',
      '-f', 'lavfi', '-i',
      'gradients=s=640x360:c0=0x1d2a44:c1=0x7a4a3a:x0=320:y0=0:x1=320:y1=360:n=2:seed=1:speed=0.00001:r=5:d=120',
      '-vf', "drawbox=x=170:y=292:w=300:h=34:color=black@0.6:t=fill,drawtext=text='Det var en gång...':fontcolor=white:fontsize=22:x=(w-text_w)/2:y=299",
      '-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '200k', '-g', '5', '-pix_fmt', 'yuv420p',
      out,
    ],
    { stdio: 'inherit' },
  );
  return out;
}

export default async function setup(project: TestProject) {
  const work = mkdtempSync(join(tmpdir(), 'vorlint-page-'));
  const outDir = join(work, 'dist');
  await build({
    root: uiRoot,
    configFile: join(uiRoot, 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
  });
  makePreviewVideo(work);

  const page = sirv(outDir, { dev: true, etag: false });
  const media = sirv(work, { dev: true, etag: false });
  // Every media URL the fake shell hands out serves the one preview video,
  // whatever path and query it names.
  const server: Server = createServer((req, res) => {
    if (req.url?.startsWith('/media/')) {
      req.url = '/preview.webm';
      media(req, res, () => {
        res.statusCode = 404;
        res.end();
      });
      return;
    }
    page(req, res, () => {
      res.statusCode = 404;
      res.end();
    });
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('no server address');
  project.provide('baseUrl', `http://127.0.0.1:${address.port}`);

  return async () => {
    await new Promise<void>((ok) => server.close(() => ok()));
    rmSync(work, { recursive: true, force: true });
  };
}
