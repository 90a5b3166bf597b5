// The page's look, state by state, against reviewed reference images.
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, type Harness } from './harness/browser';
import { expectLook } from './harness/look';
import { SRT, VIDEO, emitDragDrop, sessionConfig, slide, startSession, videoSettled } from './harness/session';

let h: Harness;

beforeAll(async () => {
  h = await launch();
});
afterAll(async () => {
  await h?.close();
});
afterEach(() => {
  expect(h.errors).toEqual([]);
});

async function settledAfterRender(page: Page, job: number): Promise<void> {
  await page.waitForFunction((n) => document.querySelector('video')?.src.endsWith(`?v=${n}`), job);
  await page.waitForFunction(() => !document.querySelector('.rendering-overlay'));
  await videoSettled(page);
}

test('drop zone: idle, drag over, reading', async () => {
  const page = await h.open(sessionConfig());
  await page.waitForSelector('.dropzone');
  await expectLook(page, 'dropzone-idle');

  await emitDragDrop(page, 'over');
  await page.waitForSelector('.dropzone.active');
  await expectLook(page, 'dropzone-active');

  await emitDragDrop(page, 'leave');
  await page.evaluate(() => {
    window.__fakeShell.answers.probe_info = { hold: true };
  });
  await emitDragDrop(page, 'drop', [VIDEO, SRT]);
  await page.waitForSelector('.dropzone.busy');
  await expectLook(page, 'dropzone-busy');
});

test('editor: nothing selected', async () => {
  const page = await h.open(sessionConfig());
  await startSession(page);
  await expectLook(page, 'editor-idle');
});

test('editor: cues selected, one custom, the size guide showing', async () => {
  const page = await h.open({ ...sessionConfig(), clock: true });
  await startSession(page);
  const segs = page.locator('.tseg');
  // Cue 6 gets its own height: a custom bar.
  await segs.nth(5).click();
  await slide(page, '#y', 24);
  await settledAfterRender(page, 2);
  // Cues 2 to 4 selected, the size slider moving.
  await segs.nth(1).click();
  await segs.nth(3).click({ modifiers: ['Shift'] });
  await slide(page, '#size', 58);
  // Hold time still so the guide stays and no render starts (both wait 250 ms
  // or more; the pause lands a few ms ahead of the page's clock).
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 50);
  await page.waitForSelector('.size-guide');
  await expectLook(page, 'editor-selected');
});

test('editor: exporting with progress', async () => {
  const page = await h.open(sessionConfig());
  await startSession(page);
  await page.evaluate(() => {
    window.__fakeShell.answers.export_video = { hold: true };
  });
  await page.locator('.cta').click();
  await page.waitForSelector('.export-card');
  await page.evaluate(() => window.__fakeShell.emit('export-progress', 42.6));
  await page.waitForFunction(() => document.querySelector('.export-pct')?.textContent === '43%');
  await expectLook(page, 'editor-exporting');
});

test('editor: an error and the preset popover', async () => {
  const page = await h.open(sessionConfig());
  await startSession(page);
  await page.evaluate(() => {
    window.__fakeShell.answers.render_proxy = {
      error:
        'ffmpeg avslutades med kod 1:\n' +
        "[Parsed_subtitles_0 @ 0x55d5c8e0] Unable to open /tmp/vorlint-test/vorlint_2.ass\n" +
        "[AVFilterGraph @ 0x55d5c8a0] Error initializing filter 'subtitles' with args '/tmp/vorlint-test/vorlint_2.ass'",
    };
  });
  await slide(page, '#plateOpacity', 80);
  await page.waitForSelector('pre.error');
  await page.waitForFunction(() => !document.querySelector('.rendering-overlay'));
  await page.getByLabel('Ändra MP4-kvalitet').click();
  await page.waitForSelector('.qpop');
  await expectLook(page, 'editor-error');
});

test('editor: narrow window', async () => {
  const page = await h.open(sessionConfig());
  await page.setViewportSize({ width: 540, height: 600 });
  await startSession(page);
  // Storlek over Textfärg, and the footer's spacer gone.
  const size = (await page.locator('#size').boundingBox())!;
  const colour = (await page.locator('.swatch').first().boundingBox())!;
  expect(colour.y).toBeGreaterThan(size.y + size.height);
  expect(await page.locator('.footer .spacer').isVisible()).toBe(false);
  await expectLook(page, 'editor-narrow');
});
