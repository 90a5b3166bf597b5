// Every style edit goes through these operations, so that the scope rules
// (base style while nothing is selected, per-cue overrides otherwise) hold
// in one place.
import type { Cue } from './cue';
import type { PageState } from './state.svelte';
import type { Style, StyleKey } from './style';

/** Installs the one listener that hears every style change (replacing any earlier one). */
export function setChangeListener(state: PageState, listener: (() => void) | null): void {
  state.changeListener = listener;
}

function signalChange(state: PageState): void {
  state.changeListener?.();
}

/** True when the cue overrides at least one style key. */
export function hasOverrides(cue: Cue): boolean {
  for (const _ in cue.o) return true;
  return false;
}

const positionMaps = new WeakMap<readonly Cue[], Map<number, number>>();

/** The position in `cues` of the cue with `index`, or -1. A read file numbers its
 *  cues by position, so that is looked at first; any other list is mapped once. */
export function cuePosition(cues: readonly Cue[], index: number): number {
  if (cues[index]?.index === index) return index;
  let map = positionMaps.get(cues);
  if (!map) {
    map = new Map();
    for (let p = 0; p < cues.length; p++) map.set(cues[p].index, p);
    positionMaps.set(cues, map);
  }
  return map.get(index) ?? -1;
}

/** The positions of the selected cues that exist, ascending. Indices that name no
 *  cue are skipped. Costs the selection's size, not the list's. */
export function selectedPositions(state: PageState): number[] {
  const cues = state.cues;
  const out: number[] = [];
  for (const index of state.selection) {
    const p = cuePosition(cues, index);
    if (p >= 0) out.push(p);
  }
  return out.sort((a, b) => a - b);
}

/** The selected cues that exist, in list order. */
export function selectedCues(state: PageState): Cue[] {
  const cues = state.cues;
  return selectedPositions(state).map((p) => cues[p]);
}

/** The selected cue that starts first; on equal starts the earlier one in the list. */
export function earliestSelected(state: PageState): Cue | null {
  let best: Cue | null = null;
  for (const c of selectedCues(state)) {
    if (best === null || c.start < best.start) best = c;
  }
  return best;
}

/** Tells every view that shows overrides that some changed. */
function overridesChanged(state: PageState): void {
  state.overridesVersion++;
}

/** The value of `key` that the panel shows for the current scope: the base style's,
 *  or with cues selected the earliest selected cue's (its override, else the base). */
export function effectiveValue<K extends StyleKey>(state: PageState, key: K): Style[K] {
  void state.overridesVersion;
  const cue = earliestSelected(state);
  if (cue && key in cue.o) return cue.o[key] as Style[K];
  return state.baseStyle[key];
}

/** Writes `key` in the current scope, then signals a style change. An override is kept
 *  only while it differs from the base value at the moment it is written. */
export function applyStyleEdit<K extends StyleKey>(state: PageState, key: K, value: Style[K]): void {
  if (state.selection.size === 0) {
    state.baseStyle[key] = value;
  } else {
    const base = state.baseStyle[key];
    for (const cue of selectedCues(state)) {
      if (value === base) delete cue.o[key];
      else cue.o[key] = value;
    }
    overridesChanged(state);
  }
  signalChange(state);
}

/** Removes the group's keys from every selected cue's overrides. With nothing
 *  selected nothing changes and no change is signalled. */
export function resetGroup(state: PageState, keys: readonly StyleKey[]): void {
  if (state.selection.size === 0) return;
  for (const cue of selectedCues(state)) {
    for (const key of keys) delete cue.o[key];
  }
  overridesChanged(state);
  signalChange(state);
}

/** True when at least one selected cue overrides at least one of `keys`. */
export function groupOverridden(state: PageState, keys: readonly StyleKey[]): boolean {
  void state.overridesVersion;
  return selectedCues(state).some((cue) => keys.some((key) => key in cue.o));
}

export function clearSelection(state: PageState): void {
  if (state.selection.size !== 0) state.selection = new Set();
  state.selectionAnchor = null;
}

/** Replaces the cue list (a newly read subtitle file). The selection and its anchor
 *  name cues by index, which now belong to other cues or none, so they are cleared. */
export function replaceCues(state: PageState, cues: Cue[]): void {
  state.cues = cues;
  clearSelection(state);
}
