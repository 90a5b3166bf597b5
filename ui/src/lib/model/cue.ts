import type { StyleOverrides } from './style';

/** One subtitle entry. `index` is its identity: the selection, the timeline's keyed
 *  list and override lookups all go by it. */
export interface Cue {
  /** Running number of the accepted cues, from 0, in file order. */
  index: number;
  /** Seconds. */
  start: number;
  /** Seconds; always greater than `start`. */
  end: number;
  /** The cue's lines joined with LF; may be empty. */
  text: string;
  /** Per-cue overrides; an absent key inherits the base style. */
  o: StyleOverrides;
}

/** A cue as the SRT reader produces it, before it gets its override map. */
export type ParsedCue = Omit<Cue, 'o'>;
