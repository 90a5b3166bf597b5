import { describe, expect, test } from 'vitest';
import type { Cue } from '../model/cue';
import { layoutTrack, stripCueAt, type TrackView } from './track-layout';

const cue = (index: number, start: number, end: number): Cue => ({ index, start, end, text: '', o: {} });

/** A 1000-px content over 100 s (10 px a second, shortest bar 3 px), seen whole. */
function view(cues: Cue[], more: Partial<TrackView> = {}): TrackView {
  return {
    cues,
    duration: 100,
    contentWidth: 1000,
    viewLeft: 0,
    viewWidth: 1000,
    selection: new Set(),
    pixelRatio: 1,
    ...more,
  };
}

const bars = (v: TrackView) => layoutTrack(v).bars.map((c) => c.index);

describe('which cues are bar elements', () => {
  test.each([
    // name, cues, selection, bars
    ['apart and wide enough', [cue(0, 0, 2), cue(1, 10, 12)], [], [0, 1]],
    ['the shortest bar is thinner than its borders: painted', [cue(0, 0, 0.01), cue(1, 10, 12)], [], [1]],
    ['a later cue lies on top of an earlier one', [cue(0, 0, 10), cue(1, 0.2, 10)], [], [1]],
    ['a selected cue lies on top of later ones', [cue(0, 0, 10), cue(1, 0.2, 10)], [0], [0]],
    ['an index that names no cue is no bar', [cue(0, 0, 2)], [7], [0]],
  ])('%s', (_name, cues, selection, expected) => {
    expect(bars(view(cues, { selection: new Set(selection) }))).toEqual(expected);
  });

  test('a list in start order is searched by halving and finds what a full scan finds', () => {
    // Short cues every second, and one long cue that starts far before the view and reaches into it.
    const cues = Array.from({ length: 300 }, (_, i) => cue(i, i, i + (i === 100 ? 120 : 0.5)));
    // One cue out of order, far left of the view, makes the list unsorted: a full scan.
    const scanned = [...cues, cue(300, 0, 0.5)];
    const at = (list: Cue[]) =>
      layoutTrack(view(list, { contentWidth: 6000, duration: 300, viewLeft: 4400, viewWidth: 1000 }));
    expect(Array.from(at(cues).top)).toEqual(Array.from(at(scanned).top));
    expect(Array.from(at(cues).top)).toContain(100);
  });
});

test('only the visible width and one more on either side is looked at', () => {
  // 100 cues 1 s long, one every 10 s, on a content 100 times the view (10 px a second: 10 px bars).
  const cues = Array.from({ length: 100 }, (_, i) => cue(i, i * 10, i * 10 + 1));
  const layout = layoutTrack(view(cues, { duration: 1000, contentWidth: 10_000, viewLeft: 5000, viewWidth: 100 }));
  expect(layout.left).toBe(4900);
  expect(layout.width).toBe(300);
  expect(layout.bars.map((c) => c.index)).toEqual([49, 50, 51]);
});

test('the strip paints the columns of thin cues and a press there finds the cue on top', () => {
  // At 2 device pixels to the CSS pixel: cue 0 alone from 10 px, cues 1 and 2 sharing 50 px.
  const cues = [cue(0, 1, 1.01), cue(1, 5, 5.01), cue(2, 5.05, 5.06), cue(3, 20, 30)];
  const layout = layoutTrack(view(cues, { pixelRatio: 2 }));
  expect(layout.bars.map((c) => c.index)).toEqual([3]);
  expect(stripCueAt(layout, cues, 11, 2)?.index).toBe(0);
  expect(stripCueAt(layout, cues, 52.5, 2)?.index).toBe(2);
  expect(stripCueAt(layout, cues, 30, 2)).toBeNull();
  // The bar's columns are not painted: a press there goes to the bar.
  expect(stripCueAt(layout, cues, 250, 2)).toBeNull();
});

test('nothing to draw before the track has a width', () => {
  expect(layoutTrack(view([cue(0, 0, 2)], { contentWidth: 0, viewWidth: 0 })).bars).toEqual([]);
});
