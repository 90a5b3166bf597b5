import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { Cue } from '../model/cue';
import { PageState } from '../model/state.svelte';
import { FakeFrames, FakeTrack } from '../../../tests/support/fakes';
import {
  cueTooltip,
  segmentGeometry,
  selectionHint,
  snapToPixels,
  Timeline,
  zoomInDisabled,
  zoomLabel,
  zoomOutDisabled,
} from './timeline.svelte';

let s: PageState;
let frames: FakeFrames;
let seeks: number[];
let tl: Timeline;
let track: FakeTrack;

const plain = { shiftKey: false, metaKey: false, ctrlKey: false };
const shift = { ...plain, shiftKey: true };
const cmd = { ...plain, metaKey: true };
const ctrl = { ...plain, ctrlKey: true };

beforeEach(() => {
  s = new PageState();
  s.videoPath = '/v.mp4';
  s.cues = Array.from({ length: 8 }, (_, i): Cue => ({ index: i, start: i * 10, end: i * 10 + 4, text: '', o: {} }));
  frames = new FakeFrames();
  seeks = [];
  tl = new Timeline(s, (t) => {
    seeks.push(t);
    s.playhead = t;
  }, frames);
  track = new FakeTrack(1000, () => s.zoom, 50);
  s.timelineElement = track;
});

const cueAt = (i: number) => s.cues[i];
const sel = () => [...s.selection].sort((a, b) => a - b);

describe('selecting cues', () => {
  test('plain press: just that cue, anchored, playhead to its middle', () => {
    tl.selectCue(cueAt(5), plain);
    expect(sel()).toEqual([5]);
    expect(s.selectionAnchor).toBe(5);
    expect(seeks).toEqual([52]);
  });

  test('Shift with an anchor selects the range by list position; the anchor stays', () => {
    tl.selectCue(cueAt(5), plain);
    tl.selectCue(cueAt(2), shift);
    expect(sel()).toEqual([2, 3, 4, 5]);
    expect(s.selectionAnchor).toBe(5);
    expect(seeks.at(-1)).toBe(22);
  });

  test('ranges follow list position, not time', () => {
    s.cues = [
      { index: 0, start: 50, end: 51, text: '', o: {} },
      { index: 1, start: 5, end: 6, text: '', o: {} },
      { index: 2, start: 30, end: 31, text: '', o: {} },
      { index: 3, start: 1, end: 2, text: '', o: {} },
    ];
    tl.selectCue(s.cues[0], plain);
    tl.selectCue(s.cues[2], { ...shift, metaKey: true });
    expect(sel()).toEqual([0, 1, 2]);
    expect(seeks.at(-1)).toBe(5.5);
  });

  test('Shift without an anchor acts as a plain press', () => {
    s.selection = new Set([1]);
    tl.selectCue(cueAt(3), shift);
    expect(sel()).toEqual([3]);
    expect(s.selectionAnchor).toBe(3);
  });

  test.each([['Cmd', cmd], ['Ctrl', ctrl]])('%s toggles and anchors; an empty result does not seek', (_n, mods) => {
    tl.selectCue(cueAt(1), plain);
    tl.selectCue(cueAt(4), mods);
    expect(sel()).toEqual([1, 4]);
    expect(s.selectionAnchor).toBe(4);
    tl.selectCue(cueAt(4), mods);
    tl.selectCue(cueAt(1), mods);
    expect(sel()).toEqual([]);
    expect(s.selectionAnchor).toBe(1);
    expect(seeks).toEqual([12, 12, 12]);
  });

  test('an anchor that names no cue any more is ignored by Shift', () => {
    s.selectionAnchor = 99;
    tl.selectCue(cueAt(2), shift);
    expect(sel()).toEqual([2]);
  });
});

describe('track pointer', () => {
  test('timeAtPointer reads scroll, track edge and content width, clamped', () => {
    s.zoom = 2;
    track.scrollLeft = 500;
    expect(tl.timeAtPointer({ clientX: 50 + 500 })).toBe(60);
    expect(tl.timeAtPointer({ clientX: 5000 })).toBe(120);
    expect(tl.timeAtPointer({ clientX: -5000 })).toBe(0);
    s.timelineElement = null;
    expect(tl.timeAtPointer({ clientX: 500 })).toBe(0);
  });

  test('a left press clears the selection and seeks; dragging scrubs; leaving ends it', () => {
    s.selection = new Set([2]);
    tl.trackPointerDown({ clientX: 550, button: 0, preventDefault: vi.fn() });
    expect(s.selection.size).toBe(0);
    expect(seeks).toEqual([60]);
    tl.trackPointerMove({ clientX: 300 });
    expect(seeks.at(-1)).toBe(30);
    tl.trackPointerEnd();
    tl.trackPointerMove({ clientX: 800 });
    expect(seeks).toHaveLength(2);
  });

  test.each([1, 2])('button %d pans without seeking and prevents the default', (button) => {
    s.zoom = 4;
    track.scrollLeft = 1000;
    const e = { clientX: 400, button, preventDefault: vi.fn() };
    tl.trackPointerDown(e);
    expect(e.preventDefault).toHaveBeenCalled();
    expect(tl.panning).toBe(true);
    tl.trackPointerMove({ clientX: 300 });
    expect(track.scrollLeft).toBe(1100);
    tl.trackPointerEnd();
    expect(tl.panning).toBe(false);
    expect(seeks).toEqual([]);
  });
});

describe('zoom', () => {
  test('a wheel up at zoom 1 zooms to 118% about the pointer; a wheel down stays at 1', () => {
    const down = { clientX: 300, deltaY: 100, shiftKey: false, preventDefault: vi.fn() };
    tl.trackWheel(down);
    expect(s.zoom).toBe(1);
    expect(down.preventDefault).toHaveBeenCalled();
    tl.trackWheel({ clientX: 300, deltaY: -100, shiftKey: false, preventDefault: vi.fn() });
    expect(zoomLabel(s.zoom)).toBe('118%');
    frames.tick();
    // The content point under the pointer (x 250 of 1000) stays under it.
    expect(track.scrollLeft).toBeCloseTo(0.25 * 1180 - 250);
  });

  test('zero vertical delta zooms out; Shift scrolls instead', () => {
    s.zoom = 2;
    tl.trackWheel({ clientX: 300, deltaY: 0, shiftKey: false, preventDefault: vi.fn() });
    expect(s.zoom).toBeCloseTo(2 / 1.18);
    tl.trackWheel({ clientX: 300, deltaY: 40, shiftKey: true, preventDefault: vi.fn() });
    expect(track.scrollLeft).toBe(40);
  });

  test('buttons zoom about the middle, within 1..200, with their labels and limits', () => {
    expect(zoomOutDisabled(s.zoom)).toBe(true);
    tl.zoomBy(1.4);
    expect(zoomLabel(s.zoom)).toBe('140%');
    tl.zoomBy(1.4);
    expect(zoomLabel(s.zoom)).toBe('196%');
    for (let i = 0; i < 30; i++) tl.zoomBy(1.4);
    expect(s.zoom).toBe(200);
    expect(zoomLabel(s.zoom)).toBe('20000%');
    expect(zoomInDisabled(s.zoom)).toBe(true);
    for (let i = 0; i < 30; i++) tl.zoomBy(1 / 1.4);
    expect(s.zoom).toBe(1);
  });

  test('two steps within one frame keep the anchored point in place; one frame request', () => {
    tl.zoomBy(1.4);
    tl.zoomBy(1.4);
    expect(frames.waiting).toBe(1);
    frames.tick();
    expect(track.scrollLeft).toBeCloseTo(0.5 * 1960 - 500);
  });

  test('fit resets zoom and scroll and drops a pending correction', () => {
    tl.zoomBy(1.4);
    tl.zoomFit();
    frames.tick();
    expect(s.zoom).toBe(1);
    expect(track.scrollLeft).toBe(0);
  });

  test('without a track a button step only changes the level; zoomAround does nothing', () => {
    s.timelineElement = null;
    tl.zoomBy(1.4);
    tl.zoomAround(1.4, 10);
    expect(s.zoom).toBeCloseTo(1.4);
    expect(frames.waiting).toBe(0);
  });
});

describe('following the playhead', () => {
  test('passing 90 % of the visible width centres the playhead', () => {
    s.zoom = 4; // content 4000 px, 120 s: 1 s = 33.3 px
    s.playhead = 26; // 866 px: inside 100..900
    tl.followPlayhead();
    expect(track.scrollLeft).toBe(0);
    s.playhead = 28; // 933 px
    tl.followPlayhead();
    expect(track.scrollLeft).toBeCloseTo(933.33 - 500, 1);
  });

  test('a playhead left of the view is centred too; nothing happens at zoom 1', () => {
    s.zoom = 4;
    track.scrollLeft = 2000;
    s.playhead = 10;
    tl.followPlayhead();
    expect(track.scrollLeft).toBeCloseTo(333.33 - 500, 1);
    s.zoom = 1;
    track.scrollLeft = 7;
    s.playhead = 119;
    tl.followPlayhead();
    expect(track.scrollLeft).toBe(7);
  });
});

test.each([
  [{ start: 0.5, end: 0.51 }, 120, 0.5 / 1.2, 0.3],
  [{ start: 60, end: 90 }, 120, 50, 25],
  [{ start: 130, end: 131 }, 120, 130 / 1.2, 1 / 1.2],
])('segment geometry of %j in %d s', (cue, duration, left, width) => {
  const g = segmentGeometry(cue, duration);
  expect(g.left).toBeCloseTo(left);
  expect(g.width).toBeCloseTo(width);
});

test.each([
  // percent, content width (CSS px), pixel ratio, expected percent
  [12.34, 0, 1, 12.34], // width not known yet: unchanged
  [0.1, 1000, 1, 0.1], // exactly pixel 1
  [0.104, 1000, 1, 0.1], // moves less than half a pixel: stays
  [0.16, 1000, 1, 0.2],
  [0.15, 1000, 2, 0.15], // 1.5 CSS pixels are 3 device pixels at 2×
  [100, 756, 1, 100],
])('snapping %s %% of a %s-px content at %s× to device pixels', (percent, width, ratio, expected) => {
  expect(snapToPixels(percent, width, ratio)).toBeCloseTo(expected, 10);
});

test('texts: tooltip and selection hint', () => {
  expect(cueTooltip({ start: 65, end: 68.9 })).toBe('00:01:05 – 00:01:08');
  expect(selectionHint(0, 'Ctrl')).toBe('Klicka väljer · Ctrl flera · Shift intervall');
  expect(selectionHint(0, 'Cmd')).toBe('Klicka väljer · Cmd flera · Shift intervall');
  expect(selectionHint(1, 'Ctrl')).toBe('1 segment markerat');
  expect(selectionHint(3, 'Ctrl')).toBe('3 segment markerade');
});
