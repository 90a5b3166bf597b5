// Long films on the timeline: only what can be seen is drawn, bars too thin or
// too crowded to be elements are painted in one strip, and selecting, Shift
// ranges, custom marks and the scope tag stay right while zooming and panning.
import { expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { useBrowser } from './harness/browser';
import { longFilmDuration, longFilmSrt, pauseAfter, wordStart } from './harness/long-film';
import { PROBE, SRT, VIDEO, sessionConfig, slide, startSession } from './harness/session';

const browser = useBrowser();
let page: Page;
let duration = 0;

const COUNT = 50_000;
const PLAIN = 'rgb(74, 82, 102)';
const CUSTOM = 'rgb(255, 122, 69)';
/** The selection's gradient near its top row (its upper stop is rgb(255, 146, 85)). */
const SELECTED_TOP = /^rgb\(25\d, 14\d, 8\d\)$/;

async function open(srt: string, seconds: number): Promise<void> {
  duration = seconds;
  page = await browser().open({ files: { [SRT]: srt }, probes: { [VIDEO]: { ...PROBE, duration: seconds } } });
  // Tall enough that the whole timeline is in the viewport, as the window fits its content.
  await page.setViewportSize({ width: 800, height: 800 });
  await startSession(page);
}

const text = (selector: string) => page.locator(selector).first().textContent();
const hint = () => text('.hint-sel');
const scope = () => text('.scope-tag');
const level = () => text('.zlvl');

/** The client point over the bars at `t` seconds into the film. */
function at(t: number): Promise<{ x: number; y: number }> {
  return page.evaluate(
    ([t, d]) => {
      const content = document.querySelector('.tl-content')!.getBoundingClientRect();
      const track = document.querySelector('.tl-track')!.getBoundingClientRect();
      return { x: content.left + (t / d) * content.width, y: track.top + track.height / 2 };
    },
    [t, duration],
  );
}

/** The strip's colour over `t` at a row of the bars (0 their top, 0.5 the middle), moved
 *  by `dy` CSS pixels (outside the bars: the ring's rows), or '' where it paints nothing;
 *  rgba where it paints see-through. */
function stripColour(t: number, row = 0, dy = 0): Promise<string> {
  return page.evaluate(
    ([t, d, row, dy]) => {
      const strip = document.querySelector<HTMLCanvasElement>('.tl-strip')!;
      const content = document.querySelector('.tl-content')!.getBoundingClientRect();
      const box = strip.getBoundingClientRect();
      const x = Math.floor(((content.left + (t / d) * content.width - box.left) * strip.width) / box.width);
      const dpr = strip.height / box.height;
      // The bars are 14 CSS px in the middle of the strip.
      const top = (box.height - 14) / 2;
      const y = Math.floor((top + row * 14 + dy) * dpr);
      const [r, g, b, a] = strip.getContext('2d')!.getImageData(x, Math.min(strip.height - 1, y), 1, 1).data;
      if (a === 0) return '';
      return a === 255 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${a})`;
    },
    [t, duration, row, dy],
  );
}

/** What is on top at `t`: 'strip' where the strip paints, else a bar's classes or 'track'. */
async function hitAt(t: number): Promise<string> {
  // A hovered bar grows (over 120 ms) and is drawn over its neighbours: keep the pointer away.
  await page.mouse.move(0, 0);
  await page.waitForTimeout(250);
  if ((await stripColour(t)) !== '') return 'strip';
  const p = await at(t);
  return page.evaluate(
    ([x, y]) => {
      const el = document.elementFromPoint(x, y);
      if (!el) return `nothing at ${x}, ${y}`;
      return el.classList.contains('tseg') ? el.className.replace(/\s*svelte-\S+/g, '').trim() : 'track';
    },
    [p.x, p.y] as const,
  );
}

/** Wheel notches with the pointer over `t` (which stays under the pointer). */
async function wheelAt(t: number, notches: number): Promise<void> {
  const p = await at(t);
  await page.mouse.move(p.x, p.y);
  const from = await level();
  for (let i = 0; i < Math.abs(notches); i++) await page.mouse.wheel(0, notches > 0 ? -100 : 100);
  await expect.poll(level).not.toBe(from);
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
}

async function clickAt(t: number, modifiers: 'Shift'[] = []): Promise<void> {
  const p = await at(t);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(p.x, p.y);
  for (const m of modifiers) await page.keyboard.up(m);
}

/** A press on empty track above the bars at `t`: the playhead goes there, so
 *  zooming about `t` keeps it in view and the view does not follow it elsewhere. */
async function seekNear(t: number): Promise<void> {
  const p = await at(t);
  await page.mouse.click(p.x, p.y - 24);
}

/** The bars' extents against the track's. */
function barsAndTrack() {
  return page.evaluate(() => {
    const track = document.querySelector('.tl-track')!.getBoundingClientRect();
    const bars = [...document.querySelectorAll('.tseg')].map((el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right };
    });
    return { track: { left: track.left, right: track.right, width: track.width }, bars };
  });
}

test('50,000 cues: only the bars that can be seen are elements, the rest is painted in one strip', async () => {
  await open(longFilmSrt(COUNT), longFilmDuration(COUNT));
  // At zoom 1 every bar is thinner than its borders: no elements, one painted strip.
  expect(await page.locator('.tseg').count()).toBe(0);
  expect(await stripColour(wordStart(0) + 0.1)).toBe(PLAIN);
  expect(await stripColour(wordStart(COUNT - 1) + 0.1)).toBe(PLAIN);

  await wheelAt(pauseAfter(25_000), 40);
  expect(await level()).toBe('20000%');
  // The last word of a sentence lies on top over the pause after it: a bar.
  expect(await hitAt(pauseAfter(25_000))).toBe('tseg');
  const inView = async () => {
    const { track, bars } = await barsAndTrack();
    expect(bars.length).toBeGreaterThan(0);
    expect(bars.length).toBeLessThan(200);
    for (const b of bars) {
      expect(b.right).toBeGreaterThan(track.left - track.width - 1);
      expect(b.left).toBeLessThan(track.right + track.width + 1);
    }
    return bars.map((b) => Math.round(b.left));
  };
  const before = await inView();
  // The words within a sentence start 2.5 px apart: painted, and a press there picks the word on top.
  expect(await hitAt(wordStart(25_004) + 0.15)).toBe('strip');
  await clickAt(wordStart(25_004) + 0.15);
  expect(await scope()).toBe('Redigerar 00:150:01 – 00:150:01  ✕');
  // Panned by five track widths: other bars, as many.
  await page.keyboard.down('Shift');
  for (let i = 0; i < 20; i++) await page.mouse.wheel(0, 200);
  await page.keyboard.up('Shift');
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  const after = await inView();
  expect(after).not.toEqual(before);
}, 120_000);

test('50,000 cues: selection, Shift ranges over bars that were off screen, custom marks and the scope tag while zooming and panning', async () => {
  await open(longFilmSrt(COUNT), longFilmDuration(COUNT));
  await wheelAt(pauseAfter(10_000), 40);
  await clickAt(pauseAfter(10_000));
  // Cue 10,010 (index 10,009) starts at 1:00:02.7; cue times count minutes past the hour.
  expect(await hint()).toBe('1 segment markerat');
  expect(await scope()).toBe('Redigerar 00:60:02 – 00:60:02  ✕');
  expect(await hitAt(pauseAfter(10_000))).toBe('tseg sel');

  // Far into the film, out of sight until now: a Shift range by list position.
  await page.getByTitle('Anpassa').click();
  await wheelAt(pauseAfter(40_000), 40);
  await clickAt(pauseAfter(40_000), ['Shift']);
  expect(await hint()).toBe('30001 segment markerade');
  expect(await scope()).toBe('Redigerar 30001 segment  ✕');

  await slide(page, '#size', 60);
  // The new preview puts the playhead back where it was, and the view follows it: wait for it first.
  await page.waitForFunction(() => document.querySelector('video')?.src.endsWith('?v=2'));
  await page.waitForFunction(() => !document.querySelector('.rendering-overlay'));
  await page.keyboard.press('Escape');
  expect(await hint()).toMatch(/^Klicka väljer/);
  // Back at the range's start: the cue before it is plain, the ones in it custom.
  await page.getByTitle('Anpassa').click();
  await seekNear(pauseAfter(10_000));
  await wheelAt(pauseAfter(10_000), 40);
  expect(await hitAt(pauseAfter(9_990))).toBe('tseg');
  expect(await hitAt(pauseAfter(10_010))).toBe('tseg custom');
  // Panned to the range's end: its last cue is custom, the next sentence is not.
  await page.getByTitle('Anpassa').click();
  await seekNear(pauseAfter(40_000));
  await wheelAt(pauseAfter(40_000), 40);
  expect(await hitAt(pauseAfter(40_000))).toBe('tseg custom');
  expect(await hitAt(pauseAfter(40_010))).toBe('tseg');
  expect(await stripColour(wordStart(40_003) + 0.15)).toBe(CUSTOM);
  expect(await stripColour(wordStart(40_013) + 0.15)).toBe(PLAIN);
  // At zoom 1 the range shows in the strip.
  await page.getByTitle('Anpassa').click();
  expect(await stripColour(wordStart(20_000))).toBe(CUSTOM);
  expect(await stripColour(wordStart(5_000))).toBe(PLAIN);
  expect(await stripColour(wordStart(45_000))).toBe(PLAIN);
}, 120_000);

test('an hour-long film: bars thinner than their borders are painted flat and keep the selected and custom looks', async () => {
  // At zoom 1 each of the eight cues gets the shortest bar, about 2 px wide.
  await open(sessionConfig().files![SRT], 3600);
  expect(await page.locator('.tseg').count()).toBe(0);
  // Picked while zoomed in about the start, where the bars are wide enough to aim at.
  await wheelAt(0, 24);
  const segs = page.locator('.tseg');
  await segs.nth(2).click();
  await slide(page, '#size', 60);
  await segs.nth(4).click();
  await page.getByTitle('Anpassa').click();
  await expect.poll(() => page.locator('.tseg').count()).toBe(0);
  // Cue 1 (3 s), cue 3 custom with its mark (21 s), cue 5 selected (44 s); the cues lie 2 px apart.
  expect(await stripColour(3.5)).toBe(PLAIN);
  expect(await stripColour(47)).toMatch(SELECTED_TOP);
  // The selected bar's 2-px glow ring, as its element has (a quarter of the ember
  // colour), above and below it; none around the others.
  const RING = /^rgba\(25\d, 12\d, 6\d, 6\d\)$/;
  expect(await stripColour(47, 0, -1)).toMatch(RING);
  expect(await stripColour(47, 1, 1)).toMatch(RING);
  expect(await stripColour(47, 0, -3)).toBe('');
  expect(await stripColour(3.5, 0, -1)).toBe('');
  expect(await stripColour(25, 1, 1)).toBe('');
  expect(await stripColour(25)).toBe(CUSTOM);
  expect(await stripColour(25, 0.5)).toBe('rgb(255, 255, 255)');
  // A press on the painted cue picks it.
  await clickAt(3.5);
  expect(await scope()).toBe('Redigerar 00:00:03 – 00:00:07  ✕');
  // Twice as wide, the bars have room for their borders again, as elements.
  await wheelAt(0, 5);
  const look = await segs.first().evaluate((el) => getComputedStyle(el).borderRadius);
  expect(look).toBe('4px');
});
