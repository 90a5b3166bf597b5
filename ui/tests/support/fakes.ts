// Small stand-ins for the web view's frames, video element, timeline track and
// the shell, used by the logic tests.
import type { CommandArgs, CommandName, CommandResult, EventName, EventTable } from '../../src/lib/platform/commands';
import { coreOver, type Core, type Frames, type Platform, type SpinnerPlace } from '../../src/lib/platform/core';
import type { TimelineTrackLike, VideoElementLike } from '../../src/lib/model/elements';

/** Animation frames that run only when a test says so. */
export class FakeFrames implements Frames {
  time = 1000;
  private next = 1;
  private pending = new Map<number, (time: number) => void>();

  request(cb: (time: number) => void): number {
    const h = this.next++;
    this.pending.set(h, cb);
    return h;
  }

  cancel(handle: unknown): void {
    this.pending.delete(handle as number);
  }

  now(): number {
    return this.time;
  }

  get waiting(): number {
    return this.pending.size;
  }

  /** Advances the clock by `ms` and runs the callbacks that were pending. */
  tick(ms = 16): void {
    this.time += ms;
    const due = [...this.pending];
    this.pending.clear();
    for (const [, cb] of due) cb(this.time);
  }
}

export class FakeVideo implements VideoElementLike {
  currentTime = 0;
  playbackRate = 1;
  playing = false;
  plays = 0;

  play(): Promise<void> {
    this.playing = true;
    this.plays++;
    return Promise.resolve();
  }

  pause(): void {
    this.playing = false;
  }
}

/** A track `visible` px wide at `left` on screen whose content is `zoom` × as wide. */
export class FakeTrack implements TimelineTrackLike {
  scrollLeft = 0;
  constructor(
    public clientWidth: number,
    private readonly zoom: () => number,
    public left = 0,
  ) {}

  getBoundingClientRect() {
    return { left: this.left };
  }

  get firstElementChild() {
    return { getBoundingClientRect: () => ({ width: this.clientWidth * Math.max(1, this.zoom()) }) };
  }
}

export interface Call {
  name: CommandName | 'tempDir';
  args?: Record<string, unknown>;
}

export type Handlers = {
  [K in CommandName]?: (args: CommandArgs<K>) => CommandResult<K> | Promise<CommandResult<K>>;
};

/** A scripted shell: commands answer through `handlers`, every call is recorded. */
export class FakePlatform implements Platform {
  calls: Call[] = [];
  handlers: Handlers = {};
  listeners = new Map<EventName, (payload: unknown) => void>();
  files: Record<string, string | Error> = {};
  temp = '/tmp';
  inner = { width: 800, height: 600 };
  scale = 1;
  sizes: Array<[number, number]> = [];
  multiSelectKey = 'Ctrl';
  drawsSpinners = false;
  spinners: Array<SpinnerPlace | null> = [];

  /** The typed commands and shell operations over this fake, as page modules take them. */
  readonly api: Core = coreOver(() => this);

  async invoke<K extends CommandName>(name: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
    this.calls.push({ name, args });
    const h = this.handlers[name] as ((a: CommandArgs<K>) => CommandResult<K> | Promise<CommandResult<K>>) | undefined;
    return (h ? await h(args) : undefined) as CommandResult<K>;
  }

  async listen<E extends EventName>(event: E, handler: (payload: EventTable[E]) => void): Promise<() => void> {
    this.listeners.set(event, handler as (payload: unknown) => void);
    return () => this.listeners.delete(event);
  }

  emit<E extends EventName>(event: E, payload: EventTable[E]): void {
    this.listeners.get(event)?.(payload);
  }

  async readTextFile(path: string): Promise<string> {
    const f = this.files[path];
    if (f === undefined) throw new Error('No such file or directory (os error 2)');
    if (f instanceof Error) throw f;
    return f;
  }

  async tempDir(): Promise<string> {
    this.calls.push({ name: 'tempDir' });
    return this.temp;
  }

  async innerSize() {
    return this.inner;
  }

  async scaleFactor() {
    return this.scale;
  }

  async setSize(width: number, height: number): Promise<void> {
    this.sizes.push([width, height]);
  }

  async startDragging(): Promise<void> {}

  async openUrl(): Promise<void> {}

  async showSpinner(place: SpinnerPlace): Promise<void> {
    this.spinners.push(place);
  }

  async hideSpinner(): Promise<void> {
    this.spinners.push(null);
  }

  convertFileSrc(path: string): string {
    return `http://127.0.0.1:1/t${path}`;
  }
}

/** A promise with its resolve and reject in hand. */
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets queued promise callbacks (the fakes' answers and what awaits them) run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

/** Lets a two-frame wait pass: two frames, each followed by what it released. */
export async function passTwoFrames(frames: FakeFrames): Promise<void> {
  frames.tick();
  await settle();
  frames.tick();
  await settle();
}
