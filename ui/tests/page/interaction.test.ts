// Keyboard and pointer on the editor: transport keys, the timeline's selection,
// seeking, panning and zoom, the style panel's scope and resets, the plate switch
// and the format picker's popover.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, type Harness } from './harness/browser';
import { PROBE, sessionConfig, settledSizeCount, sizes, slide, startSession, VIDEO } from './harness/session';

let h: Harness;
let page: Page;

beforeAll(async () => {
  h = await launch();
});
afterAll(async () => {
  await h?.close();
});
beforeEach(async () => {
  page = await h.open(sessionConfig());
  await startSession(page);
});
afterEach(() => {
  expect(h.errors).toEqual([]);
});

const text = (selector: string) => page.locator(selector).first().textContent();
const tc = () => text('.tc');
const clock = () => text('.timerow .clock');
const scope = () => text('.scope-tag');
const selected = () =>
  page.locator('.tseg').evaluateAll((els) => els.flatMap((el, i) => (el.classList.contains('sel') ? [i] : [])));

/** A press on the track at a fraction of its width (zoom 1). */
async function trackPoint(fraction: number): Promise<{ x: number; y: number }> {
  const box = (await page.locator('.tl-track').boundingBox())!;
  return { x: box.x + 1 + (box.width - 2) * fraction, y: box.y + 8 };
}

describe('transport keys', () => {
  test('J, K, L and space set the shuttle and the button labels', async () => {
    const buttons = () => page.locator('.tbtn').allTextContents();
    // From the middle: played back from the start, the reverse shuttle could
    // reach it between two presses on a busy machine and stop by itself.
    const middle = await trackPoint(0.5);
    await page.mouse.click(middle.x, middle.y);
    await page.keyboard.press('l');
    await page.keyboard.press('l');
    expect(await buttons()).toEqual(['◀◀ J', '❚❚ K', '2× ▶▶']);
    expect(await page.locator('.tbtn.on').allTextContents()).toEqual(['2× ▶▶']);
    await page.keyboard.press('j');
    expect(await buttons()).toEqual(['◀◀ 1×', '▶ K', 'L ▶▶']);
    await page.keyboard.press('j');
    expect(await buttons()).toEqual(['◀◀ 2×', '▶ K', 'L ▶▶']);
    await page.keyboard.press('k');
    expect(await buttons()).toEqual(['◀◀ J', '▶ K', 'L ▶▶']);
    await page.keyboard.press(' ');
    expect(await buttons()).toEqual(['◀◀ J', '❚❚ K', '1× ▶▶']);
    await page.locator('.tbtn.play').click();
    expect(await buttons()).toEqual(['◀◀ J', '▶ K', 'L ▶▶']);
  });

  test('the muted preview plays forward and stops at its end', async () => {
    expect(await page.locator('video').evaluate((v) => (v as HTMLVideoElement).muted)).toBe(true);
    await page.keyboard.press('l');
    await expect.poll(tc).not.toBe('00:00:00:00');
    await page.keyboard.press('k');
    // A second before the end: the element's "ended" stops the transport.
    const end = await trackPoint(0.99);
    await page.mouse.click(end.x, end.y);
    await page.keyboard.press('l');
    expect(await text('.tbtn.on')).toBe('1× ▶▶');
    await expect.poll(() => page.locator('.tbtn').allTextContents(), { timeout: 5000 }).toEqual([
      '◀◀ J',
      '▶ K',
      'L ▶▶',
    ]);
  });

  test('a new proxy resumes where playback was, still playing, and refits the window', async () => {
    const seek = await trackPoint(0.5);
    await page.mouse.click(seek.x, seek.y);
    await page.keyboard.press('l');
    const fits = (await sizes(page)).length;
    await slide(page, '#y', 20);
    await page.waitForFunction(() => document.querySelector('video')?.src.endsWith('?v=2'));
    await expect.poll(async () => (await sizes(page)).length).toBeGreaterThan(fits);
    expect(await text('.tbtn.on')).toBe('1× ▶▶');
    const at = await page.locator('video').evaluate((v) => (v as HTMLVideoElement).currentTime);
    expect(at).toBeGreaterThan(59);
  });

  test('arrows step one frame; held, they scrub until released', async () => {
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    expect(await tc()).toBe('00:00:00:02');
    await page.keyboard.press('ArrowLeft');
    expect(await tc()).toBe('00:00:00:01');

    await page.keyboard.down('ArrowRight');
    await page.keyboard.down('ArrowRight'); // the first auto-repeat
    await page.waitForTimeout(450);
    await page.keyboard.up('ArrowRight');
    // One step on the press, then one every 100 ms while held (timers may run late on a busy machine).
    const frames = Number((await tc())!.slice(-2));
    expect(frames).toBeGreaterThanOrEqual(3);
    expect(frames).toBeLessThanOrEqual(8);
    await page.waitForTimeout(250);
    expect(Number((await tc())!.slice(-2))).toBe(frames);
  });

  test('a focused slider keeps its arrows; Escape still clears the selection', async () => {
    await page.locator('.tseg').nth(0).click();
    const before = await tc();
    await page.locator('#size').focus();
    await page.keyboard.press('ArrowRight');
    expect(await text('label[for="size"] .val')).toBe('45');
    expect(await tc()).toBe(before);
    await page.keyboard.press('Escape');
    expect(await selected()).toEqual([]);
    expect(await scope()).toBe('Redigerar grundstil');
  });
});

describe('timeline', () => {
  test('plain, Shift, Ctrl and Meta presses select by list position and seek to the earliest', async () => {
    const segs = page.locator('.tseg');
    expect(await text('.hint-sel')).toBe('Klicka väljer · Ctrl flera · Shift intervall');
    await segs.nth(1).hover();
    expect(await segs.nth(1).getAttribute('title')).toBe('00:00:12 – 00:00:15');
    await segs.nth(4).click();
    expect(await selected()).toEqual([4]);
    expect(await tc()).toBe('00:00:47:06'); // the middle of 44.0–50.5 s
    expect(await text('.hint-sel')).toBe('1 segment markerat');

    await segs.nth(1).click({ modifiers: ['Shift'] });
    expect(await selected()).toEqual([1, 2, 3, 4]);
    expect(await tc()).toBe('00:00:14:04'); // the middle of 12.4–15.9 s
    expect(await text('.hint-sel')).toBe('4 segment markerade');

    await segs.nth(1).click({ modifiers: ['Control'] });
    expect(await selected()).toEqual([2, 3, 4]);
    expect(await tc()).toBe('00:00:23:13'); // now cue 3 starts first: 21–26 s
    // The hint names Ctrl, but the Meta (Cmd) key adds to the selection too.
    await segs.nth(5).click({ modifiers: ['Meta'] });
    expect(await selected()).toEqual([2, 3, 4, 5]);

    // A right press on a cue selects it too.
    await segs.nth(6).click({ button: 'right' });
    expect(await selected()).toEqual([6]);
  });

  test('a press on empty track clears the selection, seeks and scrubs until the pointer leaves', async () => {
    await page.locator('.tseg').nth(0).click();
    const at = await trackPoint(0.95);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    expect(await selected()).toEqual([]);
    expect(await clock()).toBe('1:54 / 2:00');
    const mid = await trackPoint(0.5);
    await page.mouse.move(mid.x, mid.y);
    expect(await clock()).toBe('1:00 / 2:00');
    // Leaving the track ends the drag; coming back does not scrub.
    await page.mouse.move(mid.x, mid.y + 200);
    await page.mouse.move(at.x, at.y);
    expect(await clock()).toBe('1:00 / 2:00');
    await page.mouse.up();
  });

  test('a right press pans without seeking and no context menu opens', async () => {
    const at = await trackPoint(0.97);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down({ button: 'right' });
    expect(await page.locator('.tl-track.panning').count()).toBe(1);
    expect(await clock()).toBe('0:00 / 2:00');
    await page.mouse.up({ button: 'right' });
    expect(await page.locator('.tl-track.panning').count()).toBe(0);
    const prevented = await page.locator('.tl-track').evaluate(
      (el) => !el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
    );
    expect(prevented).toBe(true);
  });

  test('wheel and buttons zoom within 1 to 200 times', async () => {
    const level = () => text('.zlvl');
    const [minus, plus] = [page.locator('.zbtn').nth(0), page.locator('.zbtn').nth(1)];
    expect(await minus.isDisabled()).toBe(true);
    const mid = await trackPoint(0.5);
    await page.mouse.move(mid.x, mid.y);
    await page.mouse.wheel(0, 100);
    expect(await level()).toBe('100%');
    await page.mouse.wheel(0, -100);
    await expect.poll(level).toBe('118%');
    expect(await minus.isEnabled()).toBe(true);
    // The content is wider than the track now: the page did not scroll, the track did not need to.
    expect(await page.evaluate(() => window.scrollY)).toBe(0);

    await page.getByTitle('Anpassa').click();
    expect(await level()).toBe('100%');
    for (let i = 0; i < 16; i++) await plus.click();
    expect(await level()).toBe('20000%');
    expect(await plus.isDisabled()).toBe(true);
    const width = await page.locator('.tl-content').evaluate((el) => el.getBoundingClientRect().width);
    const track = await page.locator('.tl-track').evaluate((el) => el.clientWidth);
    expect(width / track).toBeCloseTo(200, 5);
  });
});

describe('style panel', () => {
  test('the scope tag names what an edit changes, and clears the selection as a button', async () => {
    expect(await scope()).toBe('Redigerar grundstil');
    expect(await page.locator('span.scope-tag.global').count()).toBe(1);
    const segs = page.locator('.tseg');
    await segs.nth(1).click();
    expect(await scope()).toBe('Redigerar 00:00:12 – 00:00:15  ✕');
    await segs.nth(3).click({ modifiers: ['Shift'] });
    expect(await scope()).toBe('Redigerar 3 segment  ✕');
    await page.locator('button.scope-tag.sel-active').click();
    expect(await scope()).toBe('Redigerar grundstil');
    expect(await selected()).toEqual([]);
  });

  test('resets are enabled only while a selected cue overrides their group', async () => {
    const resets = () =>
      page.locator('.mini-reset').evaluateAll((els) => els.map((el) => !(el as HTMLButtonElement).disabled));
    // Base style edits never enable a reset.
    await slide(page, '#size', 52);
    expect(await resets()).toEqual([false, false, false]);

    const seg = page.locator('.tseg').nth(2);
    await seg.click();
    expect(await text('label[for="size"] .val')).toBe('52');
    expect(await resets()).toEqual([false, false, false]);
    await slide(page, '#size', 60);
    expect(await resets()).toEqual([true, false, false]);
    expect(await seg.getAttribute('class')).toContain('custom');
    // Back to the base value: the override goes, and with it the reset.
    await slide(page, '#size', 52);
    expect(await resets()).toEqual([false, false, false]);
    expect(await seg.getAttribute('class')).not.toContain('custom');

    await slide(page, '#y', 30);
    await page.locator('#plateColor').evaluate((el) => {
      (el as HTMLInputElement).value = '#223344';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(await resets()).toEqual([false, true, true]);
    await page.locator('.mini-reset').nth(1).click();
    expect(await resets()).toEqual([false, false, true]);
    expect(await text('label[for="y"] .val')).toBe('10%');
    expect(await page.locator('#plateColor').inputValue()).toBe('#223344');
  });

  test('several cues show the earliest one and an edit reaches them all', async () => {
    const segs = page.locator('.tseg');
    await segs.nth(1).click();
    await slide(page, '#size', 60);
    await segs.nth(3).click();
    await segs.nth(1).click({ modifiers: ['Shift'] });
    expect(await text('label[for="size"] .val')).toBe('60');
    await slide(page, '#size', 62);
    for (const i of [1, 2, 3]) {
      await segs.nth(i).click();
      expect(await text('label[for="size"] .val')).toBe('62');
    }
    await page.locator('#font').selectOption({ label: 'Georgia' });
    await page.keyboard.press('Escape');
    expect(await page.locator('#font').inputValue()).toBe("'Helvetica Neue',Arial,sans-serif");
  });

  test('the plate switch answers Space and Enter and dims its row when off', async () => {
    const toggle = page.getByRole('switch', { name: 'Bakgrundsplatta' });
    expect(await toggle.getAttribute('aria-checked')).toBe('true');
    await toggle.focus();
    const scrolled = await page.evaluate(() => window.scrollY);
    await page.keyboard.press(' ');
    expect(await toggle.getAttribute('aria-checked')).toBe('false');
    // Space toggles and does not scroll the page.
    expect(await page.evaluate(() => window.scrollY)).toBe(scrolled);
    const row = page.locator('.row.disabled');
    expect(await row.count()).toBe(1);
    // The dimmed row lets the pointer through to what lies behind it.
    const hit = await page.locator('#plateOpacity').evaluate((el) => {
      const r = el.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === el;
    });
    expect(hit).toBe(false);
    await page.keyboard.press('Enter');
    expect(await toggle.getAttribute('aria-checked')).toBe('true');
    await toggle.click();
    expect(await toggle.getAttribute('aria-checked')).toBe('false');
  });

  test('a selection change refits the window', async () => {
    // The previous test's last toggle asked for a fit of its own; counting
    // before it came made its fit look like a second one.
    const before = await settledSizeCount(page);
    await page.locator('.tseg').nth(0).click();
    await expect.poll(async () => (await sizes(page)).length).toBe(before + 1);
  });
});

describe('format picker', () => {
  const heading = () => text('.qpop .grp');
  const popovers = () => page.locator('.qpop').count();

  test('chevrons open, switch and close the popover; picks keep it open; outside closes', async () => {
    expect(await page.locator('.seg-val').allTextContents()).toEqual(['CRF 20', 'HQ']);
    expect(await text('.seg-opt.active .seg-name')).toBe('MP4');

    await page.getByLabel('Ändra MP4-kvalitet').click();
    expect(await heading()).toBe('MP4 · kvalitet');
    expect(await page.locator('.qpop.right').count()).toBe(0);

    await page.getByLabel('Ändra ProRes-profil').click();
    expect(await heading()).toBe('ProRes · profil');
    expect(await page.locator('.qpop.right').count()).toBe(1);
    expect(await text('.seg-opt.active .seg-name')).toBe('ProRes');

    await page.getByLabel('Ändra ProRes-profil').click();
    expect(await popovers()).toBe(0);
    expect(await text('.seg-opt.active .seg-name')).toBe('ProRes');

    await page.getByLabel('Ändra MP4-kvalitet').click();
    await page.locator('.seg-pick').nth(1).click();
    expect(await heading()).toBe('MP4 · kvalitet');
    expect(await text('.seg-opt.active .seg-name')).toBe('ProRes');

    await page.locator('.panel-title').click();
    expect(await popovers()).toBe(0);
    expect(await page.locator('.seg-val').allTextContents()).toEqual(['CRF 20', 'HQ']);
  });

  test('choosing a row stores the preset and closes the popover', async () => {
    await page.getByLabel('Ändra MP4-kvalitet').click();
    expect(await page.locator('.qitem.chosen').innerText()).toMatch(/^Standard · CRF 20\s+✓$/);
    await page.getByRole('menuitemradio', { name: 'Hög · CRF 18' }).click();
    expect(await popovers()).toBe(0);
    expect(await page.locator('.seg-val').allTextContents()).toEqual(['CRF 18', 'HQ']);
    await page.getByLabel('Ändra MP4-kvalitet').click();
    expect(await page.locator('.qitem.chosen').innerText()).toMatch(/^Hög · CRF 18\s+✓$/);
  });
});
