// Bringing a video and a subtitle file in by drag and drop: paths are queued,
// sorted by extension, the video is probed, the subtitle file read and parsed,
// and once both are present the first preview is rendered.
import { clearSelection, replaceCues } from '../model/editing';
import { parseSrtSteps } from '../model/srt';
import { runSliced } from '../model/steps';
import { page, type PageState } from '../model/state.svelte';
import { core, errorText, mark, type Core, type DragDropPayload } from '../platform/core';
import { transport } from '../interaction/transport';
import { preview } from './preview';

export const videoExtensions: readonly string[] = ['mp4', 'mov', 'm4v', 'mkv', 'webm', 'avi'];
export const FALLBACK_DURATION = 120;
export const FALLBACK_FPS = 25;
export const SRT_READ_ERROR = 'Kunde inte läsa .srt: ';

/** The text after the last full stop of the whole path, lower case (the whole path
 *  when it holds none). */
export function extensionOf(path: string): string {
  const dot = path.lastIndexOf('.');
  return (dot < 0 ? path : path.slice(dot + 1)).toLowerCase();
}

export type IntakePlatform = Pick<Core, 'probeInfo' | 'readTextFile' | 'listen'>;

export interface IntakeDeps {
  renderPreview: () => Promise<void>;
  setShuttle: (rate: number) => void;
}

export class Intake {
  constructor(
    private readonly state: PageState,
    private readonly platform: IntakePlatform = core,
    private readonly deps: IntakeDeps = {
      renderPreview: () => preview.renderPreview(),
      setShuttle: (r) => transport.setShuttle(r),
    },
  ) {}

  /** Subscribes to the window's drag-and-drop events for the page's whole life. */
  subscribe(): Promise<() => void> {
    return this.platform.listen('drag-drop', (p) => this.onDragDrop(p));
  }

  onDragDrop(event: DragDropPayload): void {
    if (event.kind === 'over') {
      this.state.dragActive = true;
      return;
    }
    this.state.dragActive = false;
    if (event.kind === 'drop' && event.paths.length > 0) {
      this.state.pendingDrops = [...this.state.pendingDrops, ...event.paths];
      this.drain();
    }
  }

  /** Takes the queued paths as one batch and ingests them once the current event
   *  has been handled. Batches are not serialised against each other. */
  drain(): void {
    const s = this.state;
    if (s.pendingDrops.length === 0) return;
    const batch = [...s.pendingDrops];
    s.pendingDrops = [];
    s.intakeBusy = true;
    s.errorMessage = '';
    setTimeout(() => {
      this.ingestPaths(batch).finally(() => {
        s.intakeBusy = false;
      });
    }, 0);
  }

  /** One batch, in order; completes when the batch and its first render are done. */
  async ingestPaths(paths: readonly string[]): Promise<void> {
    const s = this.state;
    for (const path of paths) {
      const ext = extensionOf(path);
      if (videoExtensions.includes(ext)) {
        s.videoPath = path;
        try {
          const info = await this.platform.probeInfo({ video: path });
          s.duration = info.duration;
          s.fps = info.fps ? info.fps : FALLBACK_FPS;
          if (info.width) {
            s.videoWidth = info.width;
            s.videoHeight = info.height;
          }
        } catch {
          // The session still starts, with fallback timing; no message for the probe.
          s.duration = FALLBACK_DURATION;
          s.fps = FALLBACK_FPS;
        }
      } else if (ext === 'srt') {
        let text: string;
        mark('vorlint:srt-reading');
        try {
          text = await this.platform.readTextFile(path);
        } catch (e) {
          s.errorMessage = SRT_READ_ERROR + errorText(e);
          continue;
        }
        mark('vorlint:srt-read');
        if (text.startsWith('\uFEFF')) text = text.slice(1);
        // In slices: a file of 200,000 cues takes about a second to read, and the
        // window keeps drawing ("Läser in…") and answering meanwhile.
        const cues = await runSliced(parseSrtSteps(text, (c) => ({ ...c, o: {} })));
        mark('vorlint:srt-parsed');
        replaceCues(s, cues);
        mark('vorlint:cues-set');
      }
    }
    if (s.hasSession) {
      s.playhead = 0;
      s.pendingResume = { time: 0, play: false };
      await this.deps.renderPreview();
    }
  }

  /** "Börja om": back to the drop zone, keeping styles, export settings and zoom. */
  startOver(): void {
    const s = this.state;
    this.deps.setShuttle(0);
    s.videoPath = '';
    s.cues = [];
    s.proxyUrl = '';
    s.statusMessage = '';
    clearSelection(s);
  }
}

/** The drop zone's status line, e.g. ✅ film · ⬜ ingen .srt. */
export function intakeStatus(state: Pick<PageState, 'videoPath' | 'cues'>): string {
  const film = state.videoPath !== '' ? '✅ film' : '⬜ ingen film';
  const srt = state.cues.length > 0 ? '✅ undertext' : '⬜ ingen .srt';
  return `${film} · ${srt}`;
}

export const intake = new Intake(page);
