// Shuttle playback of the preview: J/K/L, space, frame steps and hold scrub.
// Forward playback lets the element play and samples its time once per frame;
// backward playback pauses it and moves its time by hand every frame.
import { browserFrames, type Frames } from '../platform/core';
import { roundHalfUp } from '../model/ass';
import { clearSelection } from '../model/editing';
import { page, type PageState } from '../model/state.svelte';

export const MAX_RATE = 4;
/** Hold scrub steps one frame per tick: ten frames a second. */
export const HOLD_SCRUB_MS = 100;

/** The parts of a keyboard event the handlers read. */
export interface KeyEventLike {
  key: string;
  repeat: boolean;
  target: unknown;
  preventDefault(): void;
}

/** Keys typed into these elements belong to them, not to the transport. */
function isEditable(target: unknown): boolean {
  const tag = (target as { tagName?: unknown } | null)?.tagName;
  if (typeof tag !== 'string') return false;
  const t = tag.toLowerCase();
  return t === 'input' || t === 'select' || t === 'textarea';
}

export class Transport {
  private forwardHandle: unknown = null;
  private reverseHandle: unknown = null;
  private reverseClock = 0;
  private holdTimer: ReturnType<typeof setInterval> | null = null;
  private holdDirection = 0;

  constructor(
    private readonly state: PageState,
    private readonly frames: Frames = browserFrames,
  ) {}

  setShuttle(rate: number): void {
    const video = this.state.videoElement;
    if (!video) return;
    this.state.shuttleRate = rate;
    if (rate === 0) {
      video.pause();
      this.cancelReverse();
      this.cancelForward();
    } else if (rate > 0) {
      this.cancelReverse();
      video.playbackRate = rate;
      const started = video.play();
      // A refused play() is neither awaited nor reported.
      if (started instanceof Promise) started.catch(() => {});
      this.startForward();
    } else {
      video.pause();
      this.startReverse(Math.abs(rate));
    }
  }

  shuttleBack(): void {
    const r = this.state.shuttleRate;
    this.setShuttle(r < 0 ? Math.max(r - 1, -MAX_RATE) : -1);
  }

  shuttleForward(): void {
    const r = this.state.shuttleRate;
    this.setShuttle(r > 0 ? Math.min(r + 1, MAX_RATE) : 1);
  }

  togglePlay(): void {
    this.setShuttle(this.state.shuttleRate !== 0 ? 0 : 1);
  }

  seekTo(seconds: number): void {
    this.setShuttle(0);
    this.state.playhead = Math.min(Math.max(seconds, 0), this.state.duration);
    const video = this.state.videoElement;
    if (video) video.currentTime = this.state.playhead;
  }

  seekFrame(index: number): void {
    this.setShuttle(0);
    const video = this.state.videoElement;
    if (!video) return;
    const { duration, fps } = this.state;
    const last = Math.max(0, Math.floor(duration * fps) - 1);
    const k = Math.min(Math.max(index, 0), last);
    this.state.playhead = k / fps;
    video.currentTime = this.state.playhead;
  }

  stepFrames(delta: number): void {
    this.seekFrame(roundHalfUp(this.state.playhead * this.state.fps) + delta);
  }

  startHoldScrub(direction: -1 | 1): void {
    if (this.holdTimer !== null && this.holdDirection === direction) return;
    this.stopHoldScrub();
    this.holdDirection = direction;
    this.holdTimer = setInterval(() => this.stepFrames(direction), HOLD_SCRUB_MS);
  }

  stopHoldScrub(): void {
    if (this.holdTimer !== null) clearInterval(this.holdTimer);
    this.holdTimer = null;
    this.holdDirection = 0;
  }

  /** The element's "ended" event. */
  onEnded(): void {
    this.setShuttle(0);
  }

  /** The window's key-down listener. */
  keyDown(e: KeyEventLike): void {
    if (e.key === 'Escape' && this.state.selection.size !== 0) {
      clearSelection(this.state);
      return;
    }
    if (!this.state.hasSession || isEditable(e.target)) return;
    const key = e.key.toLowerCase();
    switch (key) {
      case 'j':
      case 'k':
      case ' ':
      case 'l':
        e.preventDefault();
        if (e.repeat) return;
        if (key === 'j') this.shuttleBack();
        else if (key === 'k') this.setShuttle(0);
        else if (key === ' ') this.togglePlay();
        else this.shuttleForward();
        return;
      case 'arrowleft':
      case 'arrowright': {
        e.preventDefault();
        const dir = key === 'arrowleft' ? -1 : 1;
        if (e.repeat) this.startHoldScrub(dir);
        else this.stepFrames(dir);
        return;
      }
    }
  }

  /** The window's key-up listener. */
  keyUp(e: Pick<KeyEventLike, 'key'>): void {
    const key = e.key.toLowerCase();
    if (key === 'arrowleft' || key === 'arrowright') this.stopHoldScrub();
  }

  /** Stops every loop and timer (the editor view is going away). */
  dispose(): void {
    this.cancelForward();
    this.cancelReverse();
    this.stopHoldScrub();
  }

  private startForward(): void {
    this.cancelForward();
    const tick = () => {
      const video = this.state.videoElement;
      if (this.state.shuttleRate <= 0 || !video) {
        this.forwardHandle = null;
        return;
      }
      this.state.playhead = video.currentTime;
      this.forwardHandle = this.frames.request(tick);
    };
    this.forwardHandle = this.frames.request(tick);
  }

  private cancelForward(): void {
    if (this.forwardHandle !== null) this.frames.cancel(this.forwardHandle);
    this.forwardHandle = null;
  }

  private startReverse(speed: number): void {
    this.cancelReverse();
    this.reverseClock = this.frames.now();
    const tick = (time: number) => {
      this.reverseHandle = null;
      const video = this.state.videoElement;
      if (!video) return;
      // A frame's timestamp is when the frame began, which can be a little before the
      // clock was read at the start: such a frame counts as no time passed, so
      // backward playback never steps forward.
      const elapsed = Math.max(0, time - this.reverseClock) / 1000;
      this.reverseClock = Math.max(time, this.reverseClock);
      const next = Math.max(0, video.currentTime - elapsed * speed);
      video.currentTime = next;
      this.state.playhead = next;
      if (next <= 0) this.setShuttle(0);
      else this.reverseHandle = this.frames.request(tick);
    };
    this.reverseHandle = this.frames.request(tick);
  }

  private cancelReverse(): void {
    if (this.reverseHandle !== null) this.frames.cancel(this.reverseHandle);
    this.reverseHandle = null;
  }
}

export interface TransportLabels {
  back: string;
  play: string;
  forward: string;
  /** The left button is highlighted while playing backwards. */
  backOn: boolean;
  /** The right button is highlighted while playing forwards. */
  forwardOn: boolean;
}

/** Texts and highlight of the three transport buttons for a shuttle rate. */
export function transportLabels(rate: number): TransportLabels {
  return {
    back: '◀◀ ' + (rate >= 0 ? 'J' : `${Math.abs(rate)}×`),
    play: (rate > 0 ? '❚❚' : '▶') + ' K',
    forward: (rate > 0 ? `${rate}×` : 'L') + ' ▶▶',
    backOn: rate < 0,
    forwardOn: rate > 0,
  };
}

export const transport = new Transport(page);
