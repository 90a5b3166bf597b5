// Compares a screenshot with its reviewed reference in tests/page/screenshots.
// Set VORLINT_UPDATE_SCREENSHOTS=1 to write new references (then look at them
// before committing). On a mismatch the actual image and a diff are written to
// ui/test-results/screenshots.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import pixelmatch from 'pixelmatch';
import { PNG } from 'pngjs';
import type { Page } from 'playwright-core';

const REFERENCES = resolve(import.meta.dirname, '../screenshots');
const RESULTS = resolve(import.meta.dirname, '../../../test-results/screenshots');

/** Per-pixel colour distance (pixelmatch's YIQ scale, 0..1) below which a pixel
 *  counts as equal: absorbs anti-aliasing and font-hinting noise. */
const PIXEL_THRESHOLD = 0.03;
/** Pixels that may differ beyond that: a few glyph edges, never a changed border,
 *  colour or layout. */
const MAX_DIFF_PIXELS = 30;

export async function screenshot(page: Page): Promise<Buffer> {
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await page.mouse.move(0, 0);
  return page.screenshot({ fullPage: true, animations: 'disabled', caret: 'hide', scale: 'css' });
}

export async function expectLook(page: Page, name: string): Promise<void> {
  const actual = await screenshot(page);
  const refPath = join(REFERENCES, `${name}.png`);
  if (process.env.VORLINT_UPDATE_SCREENSHOTS) {
    mkdirSync(REFERENCES, { recursive: true });
    writeFileSync(refPath, actual);
    return;
  }
  if (!existsSync(refPath)) {
    throw new Error(`no reference ${name}.png: run with VORLINT_UPDATE_SCREENSHOTS=1 and review it`);
  }
  const a = PNG.sync.read(actual);
  const b = PNG.sync.read(readFileSync(refPath));
  const fail = (why: string, diff?: PNG) => {
    mkdirSync(RESULTS, { recursive: true });
    writeFileSync(join(RESULTS, `${name}.actual.png`), actual);
    if (diff) writeFileSync(join(RESULTS, `${name}.diff.png`), PNG.sync.write(diff));
    throw new Error(`${name}: ${why} (actual and diff in ${RESULTS})`);
  };
  if (a.width !== b.width || a.height !== b.height) {
    fail(`size ${a.width}×${a.height}, reference ${b.width}×${b.height}`);
  }
  const diff = new PNG({ width: a.width, height: a.height });
  const differing = pixelmatch(a.data, b.data, diff.data, a.width, a.height, { threshold: PIXEL_THRESHOLD });
  if (differing > MAX_DIFF_PIXELS) fail(`${differing} pixels differ from the reference`, diff);
}
