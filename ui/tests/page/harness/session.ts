// Steps of an editing session as the user performs them, against the fake shell.
import type { Page } from 'playwright-core';
import type { Call, FakeShellConfig } from './fake-shell';
import { AUTO_HEIGHT_DELAY_MS } from '../../../src/lib/interaction/auto-height';

export const VIDEO = '/Movies/clip.final.mov';
export const SRT = '/Movies/clip.final.srt';

/** Eight cues over two minutes; cue 1 runs from 12.4 s to 15.9 s. */
export const SRT_TEXT = [
  '1\n00:00:03,000 --> 00:00:07,500\nDet var en gång…',
  '2\n00:00:12,400 --> 00:00:15,900\n…en liten by vid havet.',
  '3\n00:00:21,000 --> 00:00:26,000\nVarje morgon gick fiskarna ut.',
  '4\n00:00:31,200 --> 00:00:35,000\nMen en dag kom stormen.',
  '5\n00:00:44,000 --> 00:00:50,500\nIngen hade sett något liknande.',
  '6\n00:01:01,000 --> 00:01:05,000\nHusen skakade.',
  '7\n00:01:20,000 --> 00:01:27,000\nOch sedan blev det tyst.',
  '8\n00:01:40,000 --> 00:01:46,000\nSlut.',
].join('\n\n');

export const PROBE = { duration: 120, fps: 25, width: 1920, height: 1080 };

export function sessionConfig(): Partial<FakeShellConfig> {
  return { files: { [SRT]: SRT_TEXT }, probes: { [VIDEO]: PROBE } };
}

export async function emitDragDrop(page: Page, kind: string, paths: string[] = []): Promise<void> {
  await page.evaluate(([k, p]) => window.__fakeShell.emit('drag-drop', { kind: k, paths: p }), [kind, paths] as const);
}

export async function calls(page: Page, name?: string): Promise<Call[]> {
  const all = await page.evaluate(() => window.__fakeShell.calls);
  return name ? all.filter((c) => c.name === name) : all;
}

export async function sizes(page: Page): Promise<{ width: number; height: number }[]> {
  return page.evaluate(() => window.__fakeShell.sizes);
}

/** The number of window fits once none is due: the count has not moved for
 *  longer than a fit waits for its burst of triggers to end. */
export async function settledSizeCount(page: Page): Promise<number> {
  let count = (await sizes(page)).length;
  for (;;) {
    await page.waitForTimeout(AUTO_HEIGHT_DELAY_MS * 2);
    const now = (await sizes(page)).length;
    if (now === count) return count;
    count = now;
  }
}

/** Waits until the preview video shows the frame at its current position. */
export async function videoSettled(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const v = document.querySelector('video');
    return !!v && v.readyState >= 2 && !v.seeking;
  });
  // Two frames more, so the decoded picture is on screen.
  await page.evaluate(
    () => new Promise<void>((ok) => requestAnimationFrame(() => requestAnimationFrame(() => ok()))),
  );
}

/** Drops the video and the subtitle file together and waits for the first preview. */
export async function startSession(page: Page): Promise<void> {
  await page.waitForSelector('.dropzone');
  await emitDragDrop(page, 'drop', [VIDEO, SRT]);
  await page.waitForSelector('.stage video[src*="?v="]');
  await page.waitForFunction(() => !document.querySelector('.rendering-overlay'));
  await videoSettled(page);
}

/** Sets a range slider the way a drag does: one input event per value. */
export async function slide(page: Page, selector: string, value: number): Promise<void> {
  await page.locator(selector).evaluate((el, v) => {
    const input = el as HTMLInputElement;
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}
