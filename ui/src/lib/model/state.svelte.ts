// All of the page's state in one observable object. Views read its fields;
// the model, pipeline and interaction modules change them.
import type { Cue } from './cue';
import type { TimelineTrackLike, VideoElementLike } from './elements';
import { defaultStyle, type Style } from './style';

import type { ExportFormat } from '../platform/commands';

export type { ExportFormat };

export interface Guide {
  kind: 'height' | 'size';
  /** The effective `y` when the guide was shown, percent. */
  y: number;
  /** The effective `size` when the guide was shown, pixels of the video. */
  size: number;
}

export interface Resume {
  time: number;
  play: boolean;
}

export class PageState {
  videoPath = $state('');
  proxyUrl = $state('');
  videoElement = $state.raw<VideoElementLike | null>(null);
  duration = $state(120);
  fps = $state(25);
  videoWidth = $state(1280);
  videoHeight = $state(720);
  /** Replaced as a whole, never deeply observed: a long film holds hundreds of
   *  thousands of cues, and watching each of their fields cost more memory and
   *  time than everything else on the page. Changes to their override maps are
   *  announced through `overridesVersion`. */
  cues = $state.raw<Cue[]>([]);
  /** Counts the changes to the cues' override maps; what shows overrides reads it. */
  overridesVersion = $state(0);
  baseStyle = $state<Style>(defaultStyle());
  /** Cue `index` values; replaced as a whole on every change, never mutated. */
  selection = $state.raw<ReadonlySet<number>>(new Set());
  selectionAnchor = $state<number | null>(null);
  playhead = $state(0);
  shuttleRate = $state(0);
  zoom = $state(1);
  timelineElement = $state.raw<TimelineTrackLike | null>(null);
  guide = $state<Guide | null>(null);
  rendering = $state(false);
  previewJob = $state(0);
  tempDirPath = $state('');
  pendingResume = $state<Resume | null>(null);
  dragActive = $state(false);
  intakeBusy = $state(false);
  pendingDrops = $state<string[]>([]);
  errorMessage = $state('');
  statusMessage = $state('');
  exportFormat = $state<ExportFormat>('mp4');
  mp4Quality = $state('20');
  proresProfile = $state('3');
  openPopover = $state<ExportFormat | null>(null);
  exporting = $state(false);
  exportProgress = $state(0);

  /** A video and at least one cue: the editor is shown instead of the drop zone. */
  get hasSession(): boolean {
    return this.videoPath !== '' && this.cues.length > 0;
  }

  /** The one listener of style changes (the preview scheduler); not observable. */
  changeListener: (() => void) | null = null;
}

/** The page's state. */
export const page = new PageState();
