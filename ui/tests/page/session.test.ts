// A whole editing session in Chromium against a scripted shell: drop, first
// preview, a style edit, export with progress, failure, start over.
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { launch, type Harness } from './harness/browser';
import {
  SRT,
  VIDEO,
  calls,
  emitDragDrop,
  sessionConfig,
  sizes,
  slide,
  startSession,
} from './harness/session';
import { bundledHas } from '../../src/styles/font-ranges';

let h: Harness;
let page: Page;

beforeAll(async () => {
  h = await launch();
});
afterAll(async () => {
  await h?.close();
});
afterEach(() => {
  expect(h.errors).toEqual([]);
});

/** The characters on the page that none of its own faces draws. The web view
 *  searches the system's fonts for each, and at start that search was a quarter
 *  of the page's start-up time. */
async function unbundled(p: Page): Promise<string[]> {
  const text = await p.locator('body').innerText();
  return [...new Set(text)].filter((c) => !bundledHas(c.codePointAt(0)!));
}

describe('drop zone', () => {
  test('shows its marks, follows the drag and fits the window at start', async () => {
    page = await h.open(sessionConfig());
    const zone = page.locator('.dropzone');
    expect(await page.locator('.dz-prompt').textContent()).toBe('🎬 Släpp en film och en .srt här');
    expect(await page.locator('.dz-hint').textContent()).toBe('⬜ ingen film · ⬜ ingen .srt');
    expect(await unbundled(page)).toEqual([]);
    await expect.poll(() => sizes(page)).toEqual([{ width: 800, height: 480 }]);

    // The bar moves the window; the texts on it let the press through.
    const hint = (await page.locator('.bar .hint').boundingBox())!;
    await page.mouse.click(hint.x + hint.width / 2, hint.y + hint.height / 2);
    expect(await page.evaluate(() => window.__fakeShell.drags)).toBe(1);

    await emitDragDrop(page, 'over');
    await expect.poll(() => zone.getAttribute('class')).toContain('active');
    await emitDragDrop(page, 'leave');
    await expect.poll(() => zone.getAttribute('class')).not.toContain('active');

    // A video alone leaves the drop zone up and renders nothing.
    await emitDragDrop(page, 'drop', [VIDEO, '/Movies/notes.txt']);
    await expect.poll(() => page.locator('.dz-hint').innerText()).toBe('✅ film · ⬜ ingen .srt');
    expect(await unbundled(page)).toEqual([]);
    expect(await calls(page, 'render_proxy')).toEqual([]);

    await emitDragDrop(page, 'drop', [SRT]);
    await page.waitForSelector('.stage');
    expect(await page.locator('.dropzone').count()).toBe(0);
  });

  test('shows the busy state while a batch is read', async () => {
    page = await h.open(sessionConfig());
    await page.evaluate(() => {
      window.__fakeShell.answers.probe_info = { hold: true };
    });
    await emitDragDrop(page, 'drop', [VIDEO, SRT]);
    expect(await page.locator('.dropzone.busy').innerText()).toBe('Läser in…');
    expect(await unbundled(page)).toEqual([]);
    // A failed probe still starts the session, with 120 s at 25 frames a second.
    await page.evaluate(() => window.__fakeShell.release('probe_info', { error: 'ffprobe saknas' }));
    await page.waitForSelector('.stage');
    expect(await page.locator('.timerow .clock').innerText()).toBe('0:00 / 2:00');
    expect(await page.locator('.badge').innerText()).toBe('25.00 fps');
  });
});

describe('session', () => {
  test('from the first preview to an export and back to the drop zone', async () => {
    page = await h.open(sessionConfig());
    await startSession(page);

    // The first preview: job 1, paused at 0.
    const [ass] = await calls(page, 'write_ass');
    expect(ass.args.outPath).toBe('/tmp/vorlint-test/vorlint_1.ass');
    expect(String(ass.args.content)).toContain('PlayResX: 1920');
    expect((await calls(page, 'render_proxy'))[0].args).toEqual({
      video: VIDEO,
      ass: '/tmp/vorlint-test/vorlint_1.ass',
      outMp4: '/tmp/vorlint-test/vorlint_proxy_1.mp4',
    });
    expect(await page.locator('video').getAttribute('src')).toMatch(/vorlint_proxy_1\.mp4\?v=1$/);
    expect(await page.locator('.tc').innerText()).toBe('00:00:00:00');
    expect(await page.locator('.badge').innerText()).toBe('25.00 fps');
    expect(await page.locator('.timerow .clock').innerText()).toBe('0:00 / 2:00');
    expect(await page.locator('.tseg').count()).toBe(8);

    // The window grew to the editor's height, keeping its width.
    await expect.poll(async () => (await sizes(page)).at(-1)?.height).toBeGreaterThan(900);
    expect((await sizes(page)).at(-1)?.width).toBe(800);

    // A burst of slider moves shows the guide and renders once, 250 ms after the last.
    for (const v of [45, 47, 50]) await slide(page, '#size', v);
    expect(await page.locator('.size-guide .ypos-label').innerText()).toBe('50px');
    expect(await page.locator('label[for="size"] .val').innerText()).toBe('50');
    await expect.poll(async () => (await calls(page, 'render_proxy')).length).toBe(2);
    await page.waitForFunction(() => document.querySelector('video')?.src.endsWith('?v=2'));
    await page.waitForSelector('.size-guide', { state: 'detached' });
    expect((await calls(page, 'write_ass'))[1].args.outPath).toBe('/tmp/vorlint-test/vorlint_2.ass');

    // Export as ProRes LT: overlay, progress, success line.
    await page.getByLabel('Ändra ProRes-profil').click();
    await page.getByRole('menuitemradio', { name: 'ProRes LT' }).click();
    expect(await page.locator('.seg-opt.active .seg-val').innerText()).toBe('LT');
    await page.evaluate(() => {
      window.__fakeShell.answers.export_video = { hold: true };
    });
    const cta = page.locator('.cta');
    await cta.click();
    await page.waitForSelector('.export-card');
    expect(await page.locator('.export-card > div').first().innerText()).toBe('Exporterar (ProRes LT)');
    expect(await cta.innerText()).toBe('🔥 Bränner…');
    expect(await cta.isDisabled()).toBe(true);
    await page.evaluate(() => window.__fakeShell.emit('export-progress', 33.4));
    await expect.poll(() => page.locator('.export-pct').innerText()).toBe('33%');
    expect(await page.locator('.progress-fill').evaluate((el) => (el as HTMLElement).style.width)).toBe('33.4%');

    const exportCall = (await calls(page, 'export_video'))[0];
    expect(exportCall.args).toEqual({
      video: VIDEO,
      ass: '/tmp/vorlint-test/vorlint_export.ass',
      outPath: '/Movies/clip.final_textad.mov',
      format: 'prores',
      variant: '1',
      duration: 120,
    });
    await page.evaluate(() =>
      window.__fakeShell.release('export_video', { value: '/Movies/clip.final_textad.mov' }),
    );
    await expect.poll(() => page.locator('.status').innerText()).toBe(
      '✅ Sparad bredvid originalet: clip.final_textad.mov',
    );
    expect(await page.locator('.export-card').count()).toBe(0);
    expect(await cta.innerText()).toBe('🔥 Bränn in & spara film');

    // A failing export shows the core's text with its line breaks, and no success line.
    await page.evaluate(() => {
      window.__fakeShell.answers.export_video = { error: 'ffmpeg misslyckades:\nrad ett\nrad två' };
    });
    await cta.click();
    await expect.poll(() => page.locator('pre.error').innerText()).toBe('ffmpeg misslyckades:\nrad ett\nrad två');
    expect(await page.locator('.status').count()).toBe(0);
    expect(await cta.isEnabled()).toBe(true);

    // Start over: the drop zone returns empty; the style edit stays for the next session.
    await page.getByRole('button', { name: 'Börja om' }).click();
    await expect.poll(() => page.locator('.dz-hint').innerText()).toBe('⬜ ingen film · ⬜ ingen .srt');
    await emitDragDrop(page, 'drop', [SRT, VIDEO]);
    await page.waitForSelector('.stage');
    expect(await page.locator('label[for="size"] .val').innerText()).toBe('50');
  });

  test('an unreadable subtitle file shows the read error in the editor', async () => {
    page = await h.open(sessionConfig());
    await startSession(page);
    await emitDragDrop(page, 'drop', ['/Movies/missing.srt']);
    await expect.poll(() => page.locator('pre.error').innerText()).toBe(
      'Kunde inte läsa .srt: No such file or directory (os error 2)',
    );
    expect(await page.locator('.tseg').count()).toBe(8);
  });
});
