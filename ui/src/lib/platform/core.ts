// The page's one door to the native core. Every module that talks to the
// core, the window or the clock goes through here, so tests can swap in a
// scripted platform (`setPlatform`, `coreOver`) or fake frames without touching `window`.
import { commandsOver, type Commands } from './commands';
import type { VorlintBridge } from './vorlint';

export type { DragDropKind, DragDropPayload, SpinnerPlace, VorlintBridge } from './vorlint';
export type { Commands, ExportFormat, FontList, ProbeInfo } from './commands';

/** The shell as injected; the transport under the typed commands. */
export type Platform = VorlintBridge;

/** What page modules use: the five commands, typed, and the shell operations. */
export type Core = Commands & Omit<Platform, 'invoke'>;

let override: Platform | null = null;

/** Replaces the bridge (tests, page tests with a scripted core); `null` restores `window.vorlint`. */
export function setPlatform(p: Platform | null): void {
  override = p;
}

function bridge(): Platform {
  if (override) return override;
  const w = (globalThis as { window?: { vorlint?: Platform } }).window;
  if (!w?.vorlint) throw new Error('window.vorlint is not injected');
  return w.vorlint;
}

/** The core over a bridge that is looked up at each call. */
export function coreOver(current: () => Platform): Core {
  return {
    ...commandsOver((name, args) => current().invoke(name, args)),
    listen: (event, handler) => current().listen(event, handler),
    readTextFile: (path) => current().readTextFile(path),
    tempDir: () => current().tempDir(),
    innerSize: () => current().innerSize(),
    scaleFactor: () => current().scaleFactor(),
    setSize: (width, height) => current().setSize(width, height),
    startDragging: () => current().startDragging(),
    openUrl: (url) => current().openUrl(url),
    convertFileSrc: (path) => current().convertFileSrc(path),
    get multiSelectKey() {
      return current().multiSelectKey;
    },
    get drawsSpinners() {
      return current().drawsSpinners ?? false;
    },
    showSpinner: (place) => current().showSpinner(place),
    hideSpinner: () => current().hideSpinner(),
  };
}

/** The core as the page uses it: calls go to the current bridge at call time. */
export const core: Core = coreOver(bridge);

/** The text a failed command or shell call shows the user: the core's message, unchanged. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return String(e);
}

/** A performance mark on the page's timeline (what the benchmark reads the steps of
 *  a drop and a render from); nothing where there is no performance timeline. */
export function mark(name: string): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') performance.mark(name);
}

/** Animation-frame callbacks and the high-resolution clock. */
export interface Frames {
  /** Runs `cb` before the next repaint with that frame's timestamp (ms). */
  request(cb: (time: number) => void): unknown;
  cancel(handle: unknown): void;
  /** The high-resolution clock (ms), the same clock as the frame timestamps. */
  now(): number;
}

function clockNow(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

/** The web view's frames; off-screen (no requestAnimationFrame) a 16 ms timer stands in. */
export const browserFrames: Frames = {
  request(cb) {
    if (typeof requestAnimationFrame === 'function') return requestAnimationFrame(cb);
    return setTimeout(() => cb(clockNow()), 16);
  },
  cancel(handle) {
    if (typeof cancelAnimationFrame === 'function' && typeof handle === 'number') {
      cancelAnimationFrame(handle);
    } else {
      clearTimeout(handle as ReturnType<typeof setTimeout>);
    }
  },
  now: clockNow,
};

/** Resolves after `count` animation frames in a row, so that a busy overlay set just
 *  before is painted before heavy work starts. */
export function waitFrames(frames: Frames, count = 2): Promise<void> {
  return new Promise((resolve) => {
    const step = (left: number) => {
      if (left === 0) resolve();
      else frames.request(() => step(left - 1));
    };
    step(count);
  });
}
