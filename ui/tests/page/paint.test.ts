// What moves on its own while the user waits or plays (the rendering spinner,
// the playhead, the timeline's progress bar) stays cheap to draw where the web
// view paints in software: each keeps the property that limits what a frame of
// it repaints. Figures from the app's benchmark on a two-core machine without a
// GPU (docs/performance.md).
import { expect, test } from 'vitest';
import { useBrowser } from './harness/browser';
import { sessionConfig, slide, startSession } from './harness/session';

const browser = useBrowser();

test('the rendering spinner turns once every 0.7 s in at least 12 steps a second', async () => {
  const page = await browser().open(sessionConfig());
  await startSession(page);
  await page.evaluate(() => {
    window.__fakeShell.answers.render_proxy = { hold: true };
  });
  await slide(page, '#size', 60);
  const spin = await page.locator('.rendering-overlay .spinner').evaluate((el) => {
    const cs = getComputedStyle(el);
    return {
      duration: cs.animationDuration,
      timing: cs.animationTimingFunction,
      count: cs.animationIterationCount,
    };
  });
  // A smooth turn made the page paint 60 frames a second, each with the video
  // under the spinner, and copy each whole into the window: about a third of a
  // core of the web and UI processes while ffmpeg rendered (31 % against
  // 12 % in steps, measured with the overlay held over a paused video).
  expect(spin.duration).toBe('0.7s');
  expect(spin.count).toBe('infinite');
  const steps = Number(/^steps\((\d+)(, *(jump-)?end)?\)$/.exec(spin.timing)?.[1]);
  expect(steps / 0.7).toBeGreaterThanOrEqual(12);
  expect(steps).toBeLessThanOrEqual(12);
});

test('the playhead and the progress bar move by transform alone and the playhead stays narrow', async () => {
  const page = await browser().open(sessionConfig());
  await startSession(page);
  const boxes = () =>
    page.evaluate(() =>
      ['.ph', '.tl-progress'].map((sel) => {
        const el = document.querySelector<HTMLElement>(sel)!;
        const cs = getComputedStyle(el);
        return { left: el.offsetLeft, width: el.offsetWidth, willChange: cs.willChange, moved: cs.transform };
      }),
    );
  const before = await boxes();
  // A press halfway along the track seeks there.
  const track = (await page.locator('.tl-track').boundingBox())!;
  await page.mouse.click(track.x + track.width / 2, track.y + 8);
  await expect.poll(async () => (await boxes())[0].moved).not.toBe(before[0].moved);
  const after = await boxes();
  // Moved by transform, their layout boxes stay put: a move lays out nothing
  // and repaints only what the element covered and now covers. The playhead
  // was once a full-width rail shifted by a share of its width, which repainted
  // every bar right of the line: 5,000 cues at zoom 1 played at 54 ms a frame
  // (median), 13 ms once it was as narrow as its line.
  for (const [i, box] of after.entries()) {
    expect(box.willChange).toBe('transform');
    expect(box.left).toBe(before[i].left);
    expect(box.width).toBe(before[i].width);
    expect(box.moved).not.toBe(before[i].moved);
  }
  expect(after[0].width).toBeLessThanOrEqual(2);
});
