// The one object through which the page reaches the native core. The shell
// injects it as `window.vorlint` before any page script runs; tests inject a
// scripted fake with the same shape. Page modules use it only through
// `platform/core.ts`.
import type { Invoke, Listen } from './commands';

export type { DragDropKind, DragDropPayload } from './commands';

/** A busy spinner as the shell draws it over the page: the border box of the
 *  page's spinner element in page pixels, its ring width, colours (CSS) and
 *  the seconds of one turn. */
export interface SpinnerPlace {
  x: number;
  y: number;
  size: number;
  border: number;
  turnSeconds: number;
  track: string;
  arc: string;
}

export interface VorlintBridge {
  /** One of the core's commands (`commands.ts`). Resolves with its value, exactly as
   *  the core wrote it; rejects with an Error whose message is the core's error text,
   *  unchanged. */
  invoke: Invoke;
  /** Subscribes to a core event ("export-progress": number; "drag-drop":
   *  DragDropPayload). Resolves with the function that unsubscribes. */
  listen: Listen;
  /** The file's bytes decoded as UTF-8, invalid sequences as U+FFFD, a byte-order
   *  mark kept. Rejects with the operating system's text, e.g.
   *  "Permission denied (os error 13)". */
  readTextFile(path: string): Promise<string>;
  /** The temporary directory, without a trailing slash. */
  tempDir(): Promise<string>;
  /** The window's inner size in physical pixels. */
  innerSize(): Promise<{ width: number; height: number }>;
  scaleFactor(): Promise<number>;
  /** Sets the window's inner size in logical pixels. */
  setSize(width: number, height: number): Promise<void>;
  /** Starts moving the window with the pointer (called on a press in the bar). */
  startDragging(): Promise<void>;
  /** Opens an http, https, mailto or tel address with the system's handler. */
  openUrl(url: string): Promise<void>;
  /** Whether the shell draws the page's busy spinners over the page (where the
   *  web view paints in software, a spinner inside the page repaints and copies
   *  the whole view every frame). The page then keeps its own still and hidden. */
  readonly drawsSpinners: boolean;
  /** Shows the one shell-drawn spinner at `place`, or moves it there. */
  showSpinner(place: SpinnerPlace): Promise<void>;
  hideSpinner(): Promise<void>;
  /** A URL that the video element can load for a local file. */
  convertFileSrc(path: string): string;
  /** This system's name for the key that adds a cue to the selection ("Ctrl",
   *  "Cmd"), for the hints; Ctrl and Cmd both select everywhere. */
  readonly multiSelectKey: string;
}

declare global {
  interface Window {
    vorlint: VorlintBridge;
  }
}
