// What moves on its own while the user waits or plays (the rendering spinner,
// the playhead, the timeline's progress bar) stays cheap to draw where the web
// view paints in software: the spinner is drawn by the shell, the others keep
// the property that limits what a frame of them repaints. Figures from the
// app's benchmark on a two-core machine without a GPU (docs/performance.md).
import { expect, test } from 'vitest';
import { useBrowser } from './harness/browser';
import { sessionConfig, slide, startSession } from './harness/session';

const browser = useBrowser();

test('the rendering spinner turns once every 0.7 s, linear, where the page draws it', async () => {
  const page = await browser().open(sessionConfig());
  await startSession(page);
  await page.evaluate(() => {
    window.__fakeShell.answers.render_proxy = { hold: true };
  });
  await slide(page, '#size', 60);
  const spin = await page.locator('.rendering-overlay .spinner').evaluate((el) => {
    const cs = getComputedStyle(el);
    return [cs.animationDuration, cs.animationTimingFunction, cs.animationIterationCount, cs.visibility];
  });
  expect(spin).toEqual(['0.7s', 'linear', 'infinite', 'visible']);
  expect(await page.evaluate(() => window.__fakeShell.spinners)).toEqual([]);
});

// Where the web view paints in software, every frame of a spinner turning in
// the page repainted the page under it and copied the whole view into the
// window: 38 % of a core for the web and UI processes with the overlay held
// over a paused video, at 13 steps a second (more smooth). Drawn by the shell,
// a frame redraws the spinner's own pixels: about 1.5 % of a core.
test('where the shell draws spinners, the page keeps its own still and hidden and tells the shell its box', async () => {
  const page = await browser().open({ ...sessionConfig(), drawsSpinners: true });
  await startSession(page);
  await page.evaluate(() => {
    window.__fakeShell.answers.render_proxy = { hold: true };
    window.__fakeShell.spinners.length = 0;
  });
  await slide(page, '#size', 60);
  const spinner = page.locator('.rendering-overlay .spinner');
  const own = () =>
    spinner.evaluate((el) => {
      const cs = getComputedStyle(el);
      const r = el.getBoundingClientRect();
      return { state: [cs.visibility, cs.animationPlayState], box: { x: r.left, y: r.top, size: r.width } };
    });
  const last = () => page.evaluate(() => window.__fakeShell.spinners.at(-1));
  const before = await own();
  expect(before.state).toEqual(['hidden', 'paused']);
  await expect.poll(last).toEqual({
    ...before.box,
    border: 2,
    turnSeconds: 0.7,
    track: 'rgb(90, 83, 71)',
    arc: 'rgb(255, 122, 69)',
  });
  // The window grows: the stage and the card in its middle move, and the shell hears of it.
  await page.setViewportSize({ width: 1100, height: 900 });
  const after = await own();
  expect(after.box.x).not.toBe(before.box.x);
  await expect.poll(async () => (await last())?.x).toBe(after.box.x);
  await expect.poll(async () => (await last())?.y).toBe(after.box.y);
  // The render ends: the overlay goes and so does the shell's spinner.
  await page.evaluate(() => window.__fakeShell.release('render_proxy', { value: '/tmp/vorlint-test/proxy.mp4' }));
  await expect.poll(last).toBeNull();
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
