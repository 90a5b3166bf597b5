import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { AutoHeight } from './auto-height';
import { FakePlatform } from '../../../tests/support/fakes';

let win: FakePlatform;
let layout: { barHeight: number; bodyScrollHeight: number } | null;
let fit: AutoHeight;

beforeEach(() => {
  vi.useFakeTimers();
  win = new FakePlatform();
  win.inner = { width: 800, height: 600 };
  layout = { barHeight: 48.5, bodyScrollHeight: 300 };
  fit = new AutoHeight(win, () => layout);
});

afterEach(() => vi.useRealTimers());

test('at start the short drop zone gives 480, keeping the width', async () => {
  fit.onStart();
  await vi.advanceTimersByTimeAsync(119);
  expect(win.sizes).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(win.sizes).toEqual([[800, 480]]);
});

test('the editor grows the window to its height, at most 1400', async () => {
  layout = { barHeight: 48.5, bodyScrollHeight: 900.2 };
  fit.onSessionChange();
  await vi.advanceTimersByTimeAsync(120);
  expect(win.sizes.at(-1)).toEqual([800, Math.ceil(948.7) + 16]);
  layout = { barHeight: 48.5, bodyScrollHeight: 2000 };
  fit.onSelectionChange();
  await vi.advanceTimersByTimeAsync(120);
  expect(win.sizes.at(-1)).toEqual([800, 1400]);
});

test('a burst of triggers gives one resize, measured at the end', async () => {
  fit.onStart();
  await vi.advanceTimersByTimeAsync(100);
  fit.onPlateShownChange();
  await vi.advanceTimersByTimeAsync(100);
  layout = { barHeight: 50, bodyScrollHeight: 700 };
  fit.onVideoLoaded();
  await vi.advanceTimersByTimeAsync(500);
  expect(win.sizes).toEqual([[800, 766]]);
});

test('width is the inner width over the scale factor: 2000 physical at 2 → 1000', async () => {
  win.inner = { width: 2000, height: 1200 };
  win.scale = 2;
  fit.onStart();
  await vi.advanceTimersByTimeAsync(120);
  expect(win.sizes).toEqual([[1000, 480]]);
});

test('nothing happens without the bar or the body; a refused resize is ignored', async () => {
  layout = null;
  fit.onStart();
  await vi.advanceTimersByTimeAsync(120);
  expect(win.sizes).toEqual([]);
  layout = { barHeight: 50, bodyScrollHeight: 700 };
  win.setSize = () => Promise.reject(new Error('refused'));
  fit.onStart();
  // An unhandled rejection would fail the run.
  await vi.advanceTimersByTimeAsync(120);
  expect(win.sizes).toEqual([]);
});
