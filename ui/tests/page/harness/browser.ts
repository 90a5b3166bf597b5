// Debian's Chromium driven by playwright-core: one browser per test file, and a
// fresh context with a scripted shell for every page a test opens.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, inject } from 'vitest';
import { installFakeShell, type FakeShellConfig } from './fake-shell';

export const VIEWPORT = { width: 800, height: 600 };

export interface OpenOptions extends Partial<FakeShellConfig> {
  /** Installs Playwright's clock, ticking until the test pauses it. */
  clock?: boolean;
}

export interface Harness {
  open(options?: OpenOptions): Promise<Page>;
  /** Uncaught errors of the pages opened so far. */
  errors: Error[];
  close(): Promise<void>;
}

export async function launch(): Promise<Harness> {
  // Playwright starts Chromium with a fresh temporary user-data-dir of its own.
  const browser: Browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // Playback starts without a user gesture, as in the application's web view.
      '--autoplay-policy=no-user-gesture-required',
    ],
  });
  const baseUrl = inject('baseUrl');
  let context: BrowserContext | null = null;
  let clocked = false;
  let current: Page | null = null;
  const errors: Error[] = [];

  return {
    errors,
    async open({ clock, ...overrides } = {}) {
      // Pages share a context unless one fakes the clock, which holds for a whole context.
      if (!context || clock || clocked) {
        await context?.close();
        context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
        context.setDefaultTimeout(5000);
        clocked = !!clock;
      }
      await current?.close();
      const page = await context.newPage();
      current = page;
      if (clock) await page.clock.install();
      const config: FakeShellConfig = {
        mediaBase: `${baseUrl}/media`,
        tempDir: '/tmp/vorlint-test',
        inner: { width: VIEWPORT.width, height: VIEWPORT.height },
        scale: 1,
        files: {},
        probes: {},
        drawsSpinners: false,
        ...overrides,
      };
      await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify(config)});` });
      page.on('pageerror', (e) => errors.push(e));
      await page.goto(`${baseUrl}/index.html`);
      return page;
    },
    async close() {
      await context?.close();
      await browser.close();
    },
  };
}

/**
 * One browser for the calling test file, closed after its tests, and no
 * uncaught page error allowed in any test; returns the harness getter.
 */
export function useBrowser(): () => Harness {
  let h: Harness | undefined;
  beforeAll(async () => {
    h = await launch();
  });
  afterAll(async () => {
    await h?.close();
  });
  afterEach(() => {
    expect(h!.errors).toEqual([]);
  });
  return () => h!;
}
