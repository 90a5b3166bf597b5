// Media and subtitle fixtures, generated on the spot with ffmpeg's lavfi
// sources, and the pixel helpers the scenarios compare frames with.
import fs from 'node:fs';
import path from 'node:path';
import { run } from './harness.mjs';

/**
 * The landscape clip: 6 s, 1280 × 720, 25 fps, H.264 + AAC. A flat light-grey
 * picture (so a dark plate behind the text is easy to measure) with a red box
 * moving along the top (so playback and frame steps are visible).
 */
export async function landscapeVideo(dir, name = 'klipp.mp4') {
  const out = path.join(dir, name);
  await run('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'color=c=0xc8c8c8:s=1280x720:r=25:d=6',
    '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=6',
    '-vf', "drawbox=x='mod(t*200,1200)':y=40:w=80:h=80:color=red:t=fill",
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-g', '25',
    '-c:a', 'aac', '-b:a', '96k', '-shortest', out,
  ]);
  return out;
}

/** The portrait clip: 4 s, 720 × 1280 at 30000/1001 fps, no audio stream. */
export async function portraitVideo(dir, name = 'stående.mov') {
  const out = path.join(dir, name);
  await run('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=s=720x1280:r=30000/1001:d=4',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-an', out,
  ]);
  return out;
}

/**
 * A phone clip: 3 s of flat grey stored as 640 × 360 pixels with a quarter turn
 * in the display matrix (written only by a stream copy), H.264 + AAC.
 */
export async function phoneVideo(dir, name = 'telefon.mp4') {
  const stored = path.join(dir, 'telefon-lagrad.mp4');
  await run('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'color=c=0xc8c8c8:s=640x360:r=30:d=3',
    '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000:duration=3',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', stored,
  ]);
  const out = path.join(dir, name);
  await run('ffmpeg', ['-v', 'error', '-y', '-i', stored, '-c', 'copy', '-metadata:s:v:0', 'rotate=90', out]);
  return out;
}

/**
 * The cues of the main subtitle file (seconds). Cue 1 (index 1) is far enough
 * from the others that a key-frame interval of 12 frames never spans two of them;
 * cues 2 and 3 overlap.
 */
export const mainCues = [
  { start: 0.5, end: 1.4, text: 'Hej världen' },
  { start: 2.2, end: 3.3, text: '<i>Åsa går till sjön</i>' },
  { start: 4.3, end: 5.4, text: 'Öl och smörgås' },
  { start: 4.9, end: 5.9, text: 'Överlappar' },
];

function srtTime(t) {
  const ms = Math.round(t * 1000);
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  return `${pad(Math.floor(ms / 3600000))}:${pad(Math.floor(ms / 60000) % 60)}:${pad(Math.floor(ms / 1000) % 60)},${pad(ms % 1000, 3)}`;
}

/** An SRT file as editors on other systems write it: a byte-order mark and CR LF line ends. */
export function writeSrt(dir, name, cues = mainCues) {
  const body = cues.map((c, i) => `${i + 1}\r\n${srtTime(c.start)} --> ${srtTime(c.end)}\r\n${c.text.replace(/\n/g, '\r\n')}\r\n`).join('\r\n');
  const file = path.join(dir, name);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(body, 'utf8')]));
  return file;
}

/** One frame at time t as 8-bit grey pixels. */
export async function grayFrame(file, t) {
  const info = await probeStreams(file);
  const v = info.streams.find((s) => s.codec_type === 'video');
  const data = await run(
    'ffmpeg',
    ['-v', 'error', '-ss', String(t), '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'],
    { encoding: 'buffer' },
  );
  if (data.length !== v.width * v.height) throw new Error(`frame of ${file} at ${t}: ${data.length} bytes`);
  return { width: v.width, height: v.height, data };
}

export async function probeStreams(file) {
  return JSON.parse(
    await run('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file]),
  );
}

/** Mean absolute difference of two frames inside a box given in fractions of the frame. */
export function meanDiff(a, b, box = { x0: 0, y0: 0, x1: 1, y1: 1 }) {
  if (a.width !== b.width || a.height !== b.height) throw new Error('frames differ in size');
  const [x0, x1] = [Math.floor(box.x0 * a.width), Math.ceil(box.x1 * a.width)];
  const [y0, y1] = [Math.floor(box.y0 * a.height), Math.ceil(box.y1 * a.height)];
  let sum = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) sum += Math.abs(a.data[y * a.width + x] - b.data[y * a.width + x]);
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

/** Share of pixels inside the box that are at least `by` levels darker in `a` than in `b`. */
export function darkerShare(a, b, box, by) {
  const [x0, x1] = [Math.floor(box.x0 * a.width), Math.ceil(box.x1 * a.width)];
  const [y0, y1] = [Math.floor(box.y0 * a.height), Math.ceil(box.y1 * a.height)];
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) if (b.data[y * a.width + x] - a.data[y * a.width + x] >= by) n++;
  }
  return n / ((x1 - x0) * (y1 - y0));
}

/** Share of pixels inside the box brighter than `level` (white text on a plate). */
export function brightShare(a, box, level) {
  const [x0, x1] = [Math.floor(box.x0 * a.width), Math.ceil(box.x1 * a.width)];
  const [y0, y1] = [Math.floor(box.y0 * a.height), Math.ceil(box.y1 * a.height)];
  let n = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) if (a.data[y * a.width + x] > level) n++;
  }
  return n / ((x1 - x0) * (y1 - y0));
}

/**
 * A long transcript as an automatic transcriber writes it, one cue per word:
 * `count` cues in sentences of ten words of `word` seconds each, a pause of two
 * words after each sentence. Returns the file and each cue's start.
 */
export function wordSrt(dir, name, count, word) {
  const start = (i) => Math.floor(i / 10) * 12 * word + (i % 10) * word;
  const cues = Array.from({ length: count }, (_, i) => ({ start: start(i), end: start(i) + word * 0.9, text: `ord${i + 1}` }));
  return { file: writeSrt(dir, name, cues), start, pauseAfter: (i) => Math.floor(i / 10) * 12 * word + 11 * word };
}

/** A long, cheap clip: `seconds` of a flat picture at 1 frame a second, 320 × 180, no audio. */
export async function longStillVideo(dir, seconds, name = 'lång.mp4') {
  const out = path.join(dir, name);
  await run('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', `color=c=0x404850:s=320x180:r=1:d=${seconds}`,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-g', '10', '-an', out,
  ]);
  return out;
}
