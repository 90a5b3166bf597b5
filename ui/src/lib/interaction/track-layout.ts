// What the timeline draws for the part of the track that can be seen. A long
// film holds tens of thousands of cues; one element per cue made the first
// drawing take minutes and every repaint walk them all. Instead:
// - the track is looked at a device pixel column at a time, over the visible
//   width and one more width on either side, and each column gets the cue that
//   lies on top there (selected bars above the others, later bars above earlier
//   ones, as the elements stack);
// - a cue that is on top over at least THIN_BAR_PX is a bar element with its
//   full look and its own events;
// - every other column is painted in one strip under the bars, in the flat look
//   a bar narrower than its borders has (the 50,000 cues of a long film at zoom
//   1 share a few hundred columns), and a press there goes to the cue on top.
import type { Cue } from '../model/cue';
import { MIN_SEGMENT_PERCENT } from './timeline.svelte';

/** Narrower than this on screen (CSS pixels), a bar's two borders are most of it:
 *  it is painted in the strip instead of being an element. */
export const THIN_BAR_PX = 4;

export interface TrackView {
  cues: readonly Cue[];
  duration: number;
  /** The content's width, CSS pixels. */
  contentWidth: number;
  /** The track's scroll offset and visible width, CSS pixels. */
  viewLeft: number;
  viewWidth: number;
  selection: ReadonlySet<number>;
  pixelRatio: number;
}

export interface TrackLayout {
  /** The cues drawn as bar elements, in list order. */
  bars: Cue[];
  /** The strip's left edge in the content and its width, CSS pixels. */
  left: number;
  width: number;
  /** Per device pixel column of the strip: the position in `cues` of the cue on
   *  top there, or -1. */
  top: Int32Array;
  /** Per device pixel column: whether the strip paints it (its cue is no bar). */
  painted: Uint8Array;
}

export const EMPTY_LAYOUT: TrackLayout = {
  bars: [],
  left: 0,
  width: 0,
  top: new Int32Array(0),
  painted: new Uint8Array(0),
};

interface CueIndex {
  /** Whether the list is in start order, so a time range is found by halving. */
  sorted: boolean;
  /** The longest cue, seconds. */
  longest: number;
}

const indexes = new WeakMap<readonly Cue[], CueIndex>();

function cueIndex(cues: readonly Cue[]): CueIndex {
  let index = indexes.get(cues);
  if (!index) {
    let sorted = true;
    let longest = 0;
    for (let p = 0; p < cues.length; p++) {
      if (p > 0 && cues[p].start < cues[p - 1].start) sorted = false;
      longest = Math.max(longest, cues[p].end - cues[p].start);
    }
    index = { sorted, longest };
    indexes.set(cues, index);
  }
  return index;
}

/** The first position whose cue starts at or after `t` (list in start order). */
function firstStartingAt(cues: readonly Cue[], t: number): number {
  let lo = 0;
  let hi = cues.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (cues[mid].start < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function layoutTrack(v: TrackView): TrackLayout {
  const { cues, duration, contentWidth, pixelRatio: dpr } = v;
  if (!(duration > 0) || !(contentWidth > 0) || !(v.viewWidth > 0) || cues.length === 0) return EMPTY_LAYOUT;
  const left = Math.max(0, v.viewLeft - v.viewWidth);
  const right = Math.min(contentWidth, v.viewLeft + 2 * v.viewWidth);
  if (!(right > left)) return EMPTY_LAYOUT;
  const columns = Math.ceil((right - left) * dpr);
  const top = new Int32Array(columns).fill(-1);
  const perSecond = contentWidth / duration;
  const minWidth = (MIN_SEGMENT_PERCENT / 100) * contentWidth;

  const cover = (p: number): void => {
    const cue = cues[p];
    const x0 = cue.start * perSecond;
    const x1 = x0 + Math.max((cue.end - cue.start) * perSecond, minWidth);
    if (x1 <= left || x0 >= right) return;
    // The columns whose middle the bar covers; a bar narrower than a column
    // still gets the one it starts in.
    const c0 = Math.max(0, Math.floor((x0 - left) * dpr));
    const c1 = Math.min(columns - 1, Math.max(c0, Math.ceil((x1 - left) * dpr - 0.5) - 1));
    top.fill(p, c0, c1 + 1);
  };

  // The cues that can reach the span: by halving when the list is in start order.
  const index = cueIndex(cues);
  let from = 0;
  let to = cues.length;
  if (index.sorted) {
    from = firstStartingAt(cues, left / perSecond - Math.max(index.longest, minWidth / perSecond));
    to = firstStartingAt(cues, right / perSecond);
  }
  const selected = v.selection;
  const onTop: number[] = [];
  for (let p = from; p < to; p++) {
    if (selected.size !== 0 && selected.has(cues[p].index)) onTop.push(p);
    else cover(p);
  }
  for (const p of onTop) cover(p);

  // A cue on top over THIN_BAR_PX or more is an element.
  const wide = Math.max(1, Math.round(THIN_BAR_PX * dpr));
  const runs = new Map<number, number>();
  for (let c = 0; c < columns; c++) {
    const p = top[c];
    if (p >= 0) runs.set(p, (runs.get(p) ?? 0) + 1);
  }
  const barPositions: number[] = [];
  for (const [p, n] of runs) if (n >= wide) barPositions.push(p);
  barPositions.sort((a, b) => a - b);
  const isBar = new Set(barPositions);
  const painted = new Uint8Array(columns);
  for (let c = 0; c < columns; c++) {
    const p = top[c];
    if (p >= 0 && !isBar.has(p)) painted[c] = 1;
  }
  return { bars: barPositions.map((p) => cues[p]), left, width: columns / dpr, top, painted };
}

/** The cue on top at `x` CSS pixels from the content's left edge, if the strip
 *  paints it there. */
export function stripCueAt(layout: TrackLayout, cues: readonly Cue[], x: number, pixelRatio: number): Cue | null {
  const c = Math.floor((x - layout.left) * pixelRatio);
  if (c < 0 || c >= layout.top.length || !layout.painted[c]) return null;
  return cues[layout.top[c]] ?? null;
}

/** The strip's colours, as the style sheet gives them to the bars. */
export interface StripColours {
  plain: string;
  custom: string;
  /** The selected bars' vertical gradient, top and bottom. */
  selectedTop: string;
  selectedBottom: string;
  mark: string;
  /** The glow ring around a selected bar. */
  ring: string;
}

/** What the strip needs of a 2D canvas context. */
export type StripContext = Pick<
  CanvasRenderingContext2D,
  'clearRect' | 'fillRect' | 'createLinearGradient' | 'beginPath' | 'arc' | 'fill' | 'save' | 'restore' | 'rect' | 'clip'
> & { fillStyle: CanvasRenderingContext2D['fillStyle'] };

/** Bar height and the custom mark's diameter, CSS pixels. */
export const BAR_HEIGHT_PX = 14;
const MARK_PX = 5;
/** The selected bar's glow ring, CSS pixels outside the bar (as its element's box-shadow). */
export const RING_PX = 2;
/** The strip's height: the bars and a ring's width above and below them. */
export const STRIP_HEIGHT_PX = BAR_HEIGHT_PX + 2 * RING_PX;

/**
 * Paints the strip's columns, one run of columns per cue at a time, in the flat
 * look of a thin bar: its border colour, the custom colour for a cue with its
 * own style, the selection's gradient; the custom mark, centred on its cue's
 * bar and cut to the columns where that cue is on top; and around a selected
 * cue's columns the glow ring its element has, over the neighbours as that one
 * is. The bars lie in the middle of the strip, a ring's width from its edges.
 */
export function paintStrip(
  ctx: StripContext,
  layout: TrackLayout,
  v: Pick<TrackView, 'cues' | 'duration' | 'contentWidth' | 'selection' | 'pixelRatio'>,
  colours: StripColours,
  hasOverrides: (cue: Cue) => boolean,
): void {
  const { top, painted } = layout;
  const dpr = v.pixelRatio;
  const height = BAR_HEIGHT_PX * dpr;
  const inset = RING_PX * dpr;
  const full = height + 2 * inset;
  ctx.clearRect(0, 0, top.length, full);
  const gradient = ctx.createLinearGradient(0, inset, 0, inset + height);
  gradient.addColorStop(0, colours.selectedTop);
  gradient.addColorStop(1, colours.selectedBottom);
  const marks: number[] = [];
  const selectedRuns: [number, number][] = [];
  for (let c = 0; c < top.length; ) {
    if (!painted[c]) {
      c++;
      continue;
    }
    const p = top[c];
    const c0 = c;
    while (c < top.length && painted[c] && top[c] === p) c++;
    const cue = v.cues[p];
    const custom = hasOverrides(cue);
    const selected = v.selection.has(cue.index);
    ctx.fillStyle = selected ? gradient : custom ? colours.custom : colours.plain;
    ctx.fillRect(c0, inset, c - c0, height);
    if (custom) marks.push(p);
    if (selected) selectedRuns.push([c0, c]);
  }
  // The mark is part of its bar: it shows over empty track and over the bars
  // that lie under its own, not over those on top of it.
  const rank = (p: number) => (v.selection.has(v.cues[p].index) ? v.cues.length : 0) + p;
  const perSecond = v.contentWidth / v.duration;
  const minWidth = (MIN_SEGMENT_PERCENT / 100) * v.contentWidth;
  const radius = (MARK_PX / 2) * dpr;
  ctx.fillStyle = colours.mark;
  for (const p of new Set(marks)) {
    const cue = v.cues[p];
    const width = Math.max((cue.end - cue.start) * perSecond, minWidth);
    const x = (cue.start * perSecond + width / 2 - layout.left) * dpr;
    ctx.save();
    ctx.beginPath();
    const own = rank(p);
    for (let c = Math.max(0, Math.floor(x - radius)); c < Math.min(top.length, Math.ceil(x + radius)); c++) {
      if (top[c] < 0 || rank(top[c]) <= own) ctx.rect(c, inset, 1, height);
    }
    ctx.clip();
    ctx.beginPath();
    ctx.arc(x, inset + height / 2, radius, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();
  }
  if (selectedRuns.length === 0) return;
  // The rings: one fill of their union (where two meet, the glow is not doubled),
  // outside every selected bar (a ring never tints the bar it lies around).
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, top.length, full);
  for (const [a, b] of selectedRuns) ctx.rect(a, inset, b - a, height);
  ctx.clip('evenodd');
  ctx.beginPath();
  for (const [a, b] of selectedRuns) ctx.rect(a - inset, 0, b - a + 2 * inset, full);
  ctx.fillStyle = colours.ring;
  ctx.fill();
  ctx.restore();
}
