// Work on a whole subtitle file (reading 200,000 cues, writing their script) is
// written once, as a generator that yields between pieces of work. Run straight
// through it is the plain function; run in slices it leaves the page's event loop a
// turn every few milliseconds, so the window keeps drawing and answering meanwhile.

/** Work that yields (with no value) between pieces and returns its result at the end. */
export type Steps<T> = Generator<void, T, void>;

/** Runs `steps` to its end at once. */
export function runToEnd<T>(steps: Steps<T>): T {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

/** How long one slice may run before the event loop gets a turn (ms): well inside a frame. */
export const SLICE_MS = 10;

/** Gives the event loop one turn: a timer task, after which the browser may draw a
 *  frame and handle input before the next slice. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Runs `steps` in slices of about `sliceMs`, with a turn of the event loop between
 *  them; the result is the very one `runToEnd` gives. */
export async function runSliced<T>(
  steps: Steps<T>,
  sliceMs: number = SLICE_MS,
  now: () => number = () => performance.now(),
  pause: () => Promise<void> = nextTask,
): Promise<T> {
  for (;;) {
    const until = now() + sliceMs;
    for (;;) {
      const r = steps.next();
      if (r.done) return r.value;
      if (now() >= until) break;
    }
    await pause();
  }
}
