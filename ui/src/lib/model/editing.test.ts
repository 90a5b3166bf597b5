import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { Cue } from './cue';
import {
  applyStyleEdit,
  clearSelection,
  effectiveValue,
  groupOverridden,
  hasOverrides,
  replaceCues,
  resetGroup,
  selectedCues,
  setChangeListener,
} from './editing';
import { PageState } from './state.svelte';
import { styleGroups, type StyleOverrides } from './style';

const cue = (index: number, start: number, o: StyleOverrides = {}): Cue => ({ index, start, end: start + 1, text: `c${index}`, o });

let s: PageState;
let changes: ReturnType<typeof vi.fn<() => void>>;

beforeEach(() => {
  s = new PageState();
  s.videoPath = '/v.mp4';
  s.cues = [0, 1, 2, 3, 4, 5].map((i) => cue(i, i * 10));
  changes = vi.fn<() => void>();
  setChangeListener(s, changes);
});

const select = (...indices: number[]) => {
  s.selection = new Set(indices);
};

test('with nothing selected an edit changes only the base style', () => {
  s.cues[2].o.size = 50;
  applyStyleEdit(s, 'size', 60);
  expect(s.baseStyle.size).toBe(60);
  expect(s.cues[2].o).toEqual({ size: 50 });
  expect(s.cues[0].o).toEqual({});
  expect(changes).toHaveBeenCalledTimes(1);
});

test('the earliest selected cue decides what is shown; an edit goes to every selected cue', () => {
  s.cues[5].start = 5;
  s.cues[5].o.size = 70;
  select(3, 5);
  expect(effectiveValue(s, 'size')).toBe(70);
  expect(effectiveValue(s, 'y')).toBe(10);
  applyStyleEdit(s, 'size', 62);
  expect(s.cues[3].o.size).toBe(62);
  expect(s.cues[5].o.size).toBe(62);
  expect(s.baseStyle.size).toBe(44);
});

test('on equal starts the earlier cue in the list is shown', () => {
  s.cues[1].start = 30;
  s.cues[1].o.y = 20;
  s.cues[3].o.y = 80;
  select(3, 1);
  expect(effectiveValue(s, 'y')).toBe(20);
});

test('writing the base value removes the override; hasOverrides follows', () => {
  select(2);
  applyStyleEdit(s, 'size', 50);
  expect(hasOverrides(s.cues[2])).toBe(true);
  expect(groupOverridden(s, styleGroups.text)).toBe(true);
  applyStyleEdit(s, 'size', 44);
  expect('size' in s.cues[2].o).toBe(false);
  expect(hasOverrides(s.cues[2])).toBe(false);
  expect(groupOverridden(s, styleGroups.text)).toBe(false);
});

test('a later base change keeps an override that now equals it', () => {
  s.cues[1].o.size = 50;
  applyStyleEdit(s, 'size', 50);
  expect(s.cues[1].o.size).toBe(50);
  expect(hasOverrides(s.cues[1])).toBe(true);
});

test('booleans and colours compare by plain equality', () => {
  select(0);
  applyStyleEdit(s, 'plateOn', false);
  applyStyleEdit(s, 'textColor', '#ffffff');
  expect(s.cues[0].o).toEqual({ plateOn: false });
});

describe('resetGroup', () => {
  test('removes only the group keys of the selected cues', () => {
    s.cues[1].o = { plateOn: false, plateColor: '#ff0000', plateOpacity: 20, size: 50, y: 30 };
    s.cues[2].o = { plateOpacity: 20 };
    select(1);
    resetGroup(s, styleGroups.plate);
    expect(s.cues[1].o).toEqual({ size: 50, y: 30 });
    expect(s.cues[2].o).toEqual({ plateOpacity: 20 });
    expect(changes).toHaveBeenCalledTimes(1);
  });

  test('with nothing selected changes nothing and signals nothing', () => {
    s.cues[1].o = { size: 50 };
    resetGroup(s, styleGroups.text);
    expect(s.cues[1].o).toEqual({ size: 50 });
    expect(changes).not.toHaveBeenCalled();
  });
});

test('groupOverridden is false with nothing selected even when cues have overrides', () => {
  s.cues[1].o = { y: 3 };
  expect(groupOverridden(s, styleGroups.height)).toBe(false);
  select(1);
  expect(groupOverridden(s, styleGroups.height)).toBe(true);
  expect(groupOverridden(s, styleGroups.plate)).toBe(false);
});

test('without a listener the change signal does nothing', () => {
  setChangeListener(s, null);
  expect(() => applyStyleEdit(s, 'y', 20)).not.toThrow();
});

test('replacing the cues clears the selection and its anchor', () => {
  select(4, 5);
  s.selectionAnchor = 5;
  replaceCues(s, [cue(0, 0)]);
  expect(s.selection.size).toBe(0);
  expect(s.selectionAnchor).toBeNull();
  expect(effectiveValue(s, 'size')).toBe(44);
});

test('a selection naming no cue falls back to the base style and fails nothing', () => {
  select(42);
  expect(effectiveValue(s, 'size')).toBe(44);
  expect(groupOverridden(s, styleGroups.text)).toBe(false);
  applyStyleEdit(s, 'size', 50);
  expect(s.baseStyle.size).toBe(44);
  expect(s.cues.every((c) => !hasOverrides(c))).toBe(true);
});

test('clearSelection empties the selection and the anchor', () => {
  select(1, 2);
  s.selectionAnchor = 2;
  clearSelection(s);
  expect(s.selection.size).toBe(0);
  expect(s.selectionAnchor).toBeNull();
});

test('hasSession needs a video and a cue', () => {
  expect(s.hasSession).toBe(true);
  s.cues = [];
  expect(s.hasSession).toBe(false);
  s.cues = [cue(0, 0)];
  s.videoPath = '';
  expect(s.hasSession).toBe(false);
});

test('selected cues are found by index in a list whose indices are not its positions', () => {
  s.cues = [cue(7, 30), cue(3, 10), cue(9, 20)];
  select(9, 7, 4);
  expect(selectedCues(s).map((c) => c.index)).toEqual([7, 9]);
  expect(effectiveValue(s, 'size')).toBe(44);
  applyStyleEdit(s, 'size', 50);
  expect(s.cues.map((c) => c.o.size)).toEqual([50, undefined, 50]);
  // The panel shows the earliest selected cue (index 9 starts at 20 s).
  s.cues[2].o.size = 60;
  expect(effectiveValue(s, 'size')).toBe(60);
});
