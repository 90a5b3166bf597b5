import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { applyStyleEdit } from '../model/editing';
import { PageState } from '../model/state.svelte';
import { guideGeometry, scopeTag, StylePanel } from './style-panel';

let s: PageState;
let panel: StylePanel;

beforeEach(() => {
  vi.useFakeTimers();
  s = new PageState();
  s.videoPath = '/v.mp4';
  s.cues = [
    { index: 0, start: 12.4, end: 15.9, text: '', o: {} },
    { index: 1, start: 20, end: 21, text: '', o: { size: 60 } },
    { index: 2, start: 30, end: 31, text: '', o: {} },
  ];
  panel = new StylePanel(s);
});

afterEach(() => vi.useRealTimers());

test('the guide shows the values after the edit and stays while edits keep coming', () => {
  s.selection = new Set([1]);
  applyStyleEdit(s, 'size', 62);
  panel.showGuide('size');
  expect(s.guide).toEqual({ kind: 'size', y: 10, size: 62 });
  for (let i = 0; i < 5; i++) {
    vi.advanceTimersByTime(400);
    panel.showGuide('size');
  }
  expect(s.guide).not.toBeNull();
  vi.advanceTimersByTime(499);
  expect(s.guide).not.toBeNull();
  vi.advanceTimersByTime(1);
  expect(s.guide).toBeNull();
  expect(vi.getTimerCount()).toBe(0);
});

test.each([
  [[], false, 'Redigerar grundstil'],
  [[0], true, 'Redigerar 00:00:12 – 00:00:15  ✕'],
  [[0, 1, 2], true, 'Redigerar 3 segment  ✕'],
  [[7], false, 'Redigerar grundstil'],
])('scope tag for selection %j', (selection, clickable, text) => {
  s.selection = new Set(selection);
  expect(scopeTag(s)).toEqual({ clickable, text });
});

test.each([
  [{ kind: 'height', y: 0, size: 44 }, 720, 4, 0, '0%'],
  [{ kind: 'height', y: 100, size: 44 }, 720, 96, 0, '100%'],
  [{ kind: 'height', y: 10, size: 44 }, 720, 13.2, 0, '10%'],
  [{ kind: 'size', y: 10, size: 44 }, 720, 13.2, (44 / 720) * 100, '44px'],
] as const)('guide %j on %d lines', (guide, h, bottom, height, label) => {
  const g = guideGeometry(guide, h);
  expect(g.bottomPercent).toBeCloseTo(bottom);
  expect(g.heightPercent).toBeCloseTo(height);
  expect(g.label).toBe(label);
});
