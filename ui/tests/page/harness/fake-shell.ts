// A scripted stand-in for the native shell: the page under test sees the same
// `window.vorlint` shape, the test drives it through `window.__fakeShell`.
// `installFakeShell` runs inside the page (page.addInitScript), so it may use
// nothing from its module scope.
import type { CommandName, Invoke, Listen, ProbeInfo } from '../../../src/lib/platform/commands';
import type { SpinnerPlace } from '../../../src/lib/platform/vorlint';

export interface FakeShellConfig {
  /** Base of the URLs that `convertFileSrc` hands out; the test server answers
   *  every URL under it with the preview video. */
  mediaBase: string;
  tempDir: string;
  /** The window's inner size in physical pixels and its scale factor. */
  inner: { width: number; height: number };
  scale: number;
  /** Text files that `readTextFile` knows, by path; any other path is refused. */
  files: Record<string, string>;
  /** `probe_info` answers by video path; a missing path makes the probe fail.
   *  An entry in `answers` takes precedence. */
  probes: Record<string, ProbeInfo>;
  /** Whether this shell draws the page's busy spinners (the app's does). */
  drawsSpinners: boolean;
}

/** How one command answers: a value, an error text, or held until the test releases it. */
export type Answer = { value: unknown } | { error: string } | { hold: true };

export interface Call {
  name: CommandName;
  args: Record<string, unknown>;
}

export interface FakeShellControl {
  calls: Call[];
  sizes: { width: number; height: number }[];
  drags: number;
  /** Every place a spinner was shown at, `null` for each hide. */
  spinners: (SpinnerPlace | null)[];
  answers: Partial<Record<CommandName, Answer>>;
  emit(event: string, payload: unknown): void;
  /** Settles the oldest held call of `name`. */
  release(name: CommandName, outcome: { value: unknown } | { error: string }): void;
  held(name: CommandName): number;
}

declare global {
  interface Window {
    __fakeShell: FakeShellControl;
  }
}

export function installFakeShell(config: FakeShellConfig): void {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  // As in the app's shell: events before the first listener wait for it.
  const early = new Map<string, unknown[]>();
  const holding = new Map<string, { ok: (v: unknown) => void; fail: (e: Error) => void }[]>();

  const control: FakeShellControl = {
    calls: [],
    sizes: [],
    drags: 0,
    spinners: [],
    answers: {
      write_ass: { value: null },
      render_proxy: { value: null },
    },
    emit(event, payload) {
      if (!listeners.has(event)) early.set(event, [...(early.get(event) ?? []), payload]);
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    release(name, outcome) {
      const next = holding.get(name)?.shift();
      if (!next) throw new Error(`no held call of ${name}`);
      if ('error' in outcome) next.fail(new Error(outcome.error));
      else next.ok(outcome.value);
    },
    held(name) {
      return holding.get(name)?.length ?? 0;
    },
  };

  function answer(name: CommandName, args: Record<string, unknown>): Promise<unknown> {
    if (name === 'probe_info' && !control.answers.probe_info) {
      const probe = config.probes[String(args.video)];
      return probe
        ? Promise.resolve(probe)
        : Promise.reject(new Error('ffprobe: kunde inte läsa filen'));
    }
    const a = control.answers[name];
    if (!a) return Promise.reject(new Error(`unknown command ${name}`));
    if ('hold' in a) {
      return new Promise((ok, fail) => {
        const queue = holding.get(name) ?? [];
        queue.push({ ok, fail });
        holding.set(name, queue);
      });
    }
    if ('error' in a) return Promise.reject(new Error(a.error));
    if (name === 'export_video' && a.value === undefined) return Promise.resolve(args.outPath);
    return Promise.resolve(a.value);
  }

  window.__fakeShell = control;
  window.vorlint = {
    invoke: ((name: CommandName, args: Record<string, unknown>) => {
      control.calls.push({ name, args });
      return answer(name, args);
    }) as Invoke,
    listen: ((event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      for (const payload of early.get(event) ?? []) handler(payload);
      early.delete(event);
      return Promise.resolve(() => set.delete(handler));
    }) as Listen,
    readTextFile(path: string) {
      const text = config.files[path];
      return text === undefined
        ? Promise.reject(new Error('No such file or directory (os error 2)'))
        : Promise.resolve(text);
    },
    tempDir: () => Promise.resolve(config.tempDir),
    innerSize: () => Promise.resolve(config.inner),
    scaleFactor: () => Promise.resolve(config.scale),
    setSize(width: number, height: number) {
      control.sizes.push({ width, height });
      return Promise.resolve();
    },
    startDragging() {
      control.drags += 1;
      return Promise.resolve();
    },
    openUrl: () => Promise.resolve(),
    drawsSpinners: config.drawsSpinners,
    showSpinner(place: SpinnerPlace) {
      control.spinners.push(place);
      return Promise.resolve();
    },
    hideSpinner() {
      control.spinners.push(null);
      return Promise.resolve();
    },
    convertFileSrc: (path: string) => config.mediaBase + encodeURI(path),
    // What the core built for Linux says.
    multiSelectKey: 'Ctrl',
  };
}
