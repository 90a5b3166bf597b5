// The page's one door to the native core. Every module that talks to the
// core, the window or the clock goes through here, so tests can swap in a
// scripted platform (`setPlatform`) or fake frames without touching `window`.
import type { DragDropPayload, VorlintBridge } from './vorlint';

export type { DragDropKind, DragDropPayload, VorlintBridge } from './vorlint';

/** The shell operations the page uses; the injected bridge has exactly this shape. */
export type Platform = VorlintBridge;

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

export function invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().invoke<T>(name, args);
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return bridge().listen<T>(event, handler);
}

export function readTextFile(path: string): Promise<string> {
  return bridge().readTextFile(path);
}

export function tempDir(): Promise<string> {
  return bridge().tempDir();
}

export function innerSize(): Promise<{ width: number; height: number }> {
  return bridge().innerSize();
}

export function scaleFactor(): Promise<number> {
  return bridge().scaleFactor();
}

export function setSize(width: number, height: number): Promise<void> {
  return bridge().setSize(width, height);
}

export function startDragging(): Promise<void> {
  return bridge().startDragging();
}

export function openUrl(url: string): Promise<void> {
  return bridge().openUrl(url);
}

export function convertFileSrc(path: string): string {
  return bridge().convertFileSrc(path);
}

/** The platform as one object whose calls go to the current bridge at call time. */
export const core: Platform = {
  invoke,
  listen,
  readTextFile,
  tempDir,
  innerSize,
  scaleFactor,
  setSize,
  startDragging,
  openUrl,
  convertFileSrc,
};

/** The drag-and-drop event of the window, as the shell sends it. */
export function onDragDrop(handler: (payload: DragDropPayload) => void): Promise<() => void> {
  return listen<DragDropPayload>('drag-drop', handler);
}

/** The text a failed command or shell call shows the user: the core's message, unchanged. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  return String(e);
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
