import { beforeEach, describe, expect, test, vi, afterEach } from 'vitest';
import { PageState } from '../model/state.svelte';
import { FakeFrames, FakeVideo } from '../../../tests/support/fakes';
import { Transport, transportLabels, type KeyEventLike } from './transport';

let s: PageState;
let video: FakeVideo;
let frames: FakeFrames;
let t: Transport;

beforeEach(() => {
  vi.useFakeTimers();
  s = new PageState();
  s.videoPath = '/v.mp4';
  s.cues = [{ index: 0, start: 1, end: 2, text: '', o: {} }];
  video = new FakeVideo();
  s.videoElement = video;
  frames = new FakeFrames();
  t = new Transport(s, frames);
});

afterEach(() => {
  t.dispose();
  vi.useRealTimers();
});

const key = (k: string, extra: Partial<KeyEventLike> = {}) => {
  const e = { key: k, repeat: false, target: { tagName: 'BODY' }, preventDefault: vi.fn(), ...extra };
  t.keyDown(e);
  return e;
};

describe('shuttle rates', () => {
  test.each([
    ['J from stop, then faster, capped at -4', ['j', 'j', 'j', 'j', 'j'], [-1, -2, -3, -4, -4]],
    ['L from stop, then faster, capped at 4', ['l', 'l', 'l', 'l', 'l'], [1, 2, 3, 4, 4]],
    ['L while reversing plays forward at 1', ['j', 'j', 'l'], [-1, -2, 1]],
    ['J while playing forward reverses at 1', ['l', 'l', 'j'], [1, 2, -1]],
    ['space stops any rate and plays at 1 from stop', ['l', 'l', ' ', ' ', 'j', ' '], [1, 2, 0, 1, -1, 0]],
    ['K stops', ['l', 'k', 'j', 'k'], [1, 0, -1, 0]],
    ['upper-case keys count too', ['L', 'J', 'K'], [1, -1, 0]],
  ])('%s', (_name, keys, rates) => {
    keys.forEach((k, i) => {
      key(k);
      expect(s.shuttleRate).toBe(rates[i]);
    });
  });

  test('forward play sets the element rate and the loop samples its time each frame', () => {
    key('l');
    key('l');
    expect(video.playing).toBe(true);
    expect(video.playbackRate).toBe(2);
    video.currentTime = 3.2;
    frames.tick();
    expect(s.playhead).toBe(3.2);
    key('k');
    expect(video.playing).toBe(false);
    expect(frames.waiting).toBe(0);
  });

  test('reverse play moves the time by hand and stops at 0', () => {
    video.currentTime = 1;
    key('j');
    key('j'); // -2: two seconds of media per second
    expect(video.playing).toBe(false);
    frames.tick(250);
    expect(video.currentTime).toBeCloseTo(0.5);
    expect(s.playhead).toBeCloseTo(0.5);
    frames.tick(300);
    expect(video.currentTime).toBe(0);
    expect(s.playhead).toBe(0);
    expect(s.shuttleRate).toBe(0);
    expect(frames.waiting).toBe(0);
  });

  test('a first frame stamped before the loop started does not move the time forward', () => {
    video.currentTime = 10;
    key('j');
    frames.tick(-8);
    expect(video.currentTime).toBe(10);
    frames.tick(508);
    expect(video.currentTime).toBeCloseTo(9.5);
  });

  test('at most one loop runs: a J at -4 restarts the reverse loop', () => {
    video.currentTime = 100;
    for (let i = 0; i < 5; i++) key('j');
    expect(frames.waiting).toBe(1);
    key('l');
    expect(frames.waiting).toBe(1);
  });

  test('the end of the video stops playback', () => {
    key('l');
    t.onEnded();
    expect(s.shuttleRate).toBe(0);
  });

  test('without a video element nothing happens', () => {
    s.videoElement = null;
    t.setShuttle(2);
    t.seekFrame(10);
    expect(s.shuttleRate).toBe(0);
    expect(s.playhead).toBe(0);
  });
});

describe('frame stepping', () => {
  test('the last reachable frame of 120 s at 25 fps is 2999', () => {
    t.seekFrame(2999);
    expect(s.playhead).toBeCloseTo(119.96, 9);
    key('ArrowRight');
    expect(s.playhead).toBeCloseTo(119.96, 9);
    expect(video.currentTime).toBeCloseTo(119.96, 9);
  });

  test('stepping back from frame 0 stays at 0', () => {
    key('ArrowLeft');
    expect(s.playhead).toBe(0);
  });

  test('a step uses the exact rate and stops playback first', () => {
    s.fps = 30000 / 1001;
    key('l');
    key('ArrowRight');
    expect(s.shuttleRate).toBe(0);
    expect(video.playing).toBe(false);
    expect(s.playhead).toBe(1 / (30000 / 1001));
  });

  test('seekTo clamps into 0..duration and stops', () => {
    key('l');
    t.seekTo(500);
    expect(s.playhead).toBe(120);
    expect(s.shuttleRate).toBe(0);
    t.seekTo(-1);
    expect(video.currentTime).toBe(0);
  });
});

describe('hold scrub', () => {
  test('a press and release steps exactly one frame', () => {
    key('ArrowRight');
    t.keyUp({ key: 'ArrowRight' });
    vi.advanceTimersByTime(1000);
    expect(Math.round(s.playhead * 25)).toBe(1);
  });

  test('held: one frame at once, then one per 100 ms from the first repeat until release', () => {
    key('ArrowRight');
    for (let i = 0; i < 10; i++) {
      key('ArrowRight', { repeat: true }); // the keyboard's own repeat rate does not matter
      vi.advanceTimersByTime(30);
    }
    vi.advanceTimersByTime(700); // 1000 ms since the first repeat
    expect(Math.round(s.playhead * 25)).toBe(11);
    t.keyUp({ key: 'arrowleft' }); // any arrow's release ends it
    vi.advanceTimersByTime(1000);
    expect(Math.round(s.playhead * 25)).toBe(11);
  });

  test('a repeat in the other direction turns the scrub around', () => {
    s.playhead = 4;
    key('ArrowLeft', { repeat: true });
    vi.advanceTimersByTime(200);
    key('ArrowRight', { repeat: true });
    vi.advanceTimersByTime(500);
    expect(Math.round(s.playhead * 25)).toBe(100 - 2 + 5);
  });
});

describe('keyboard filtering', () => {
  test.each(['input', 'INPUT', 'select', 'textarea'])('keys typed into %s are left alone', (tag) => {
    const e = key('ArrowRight', { target: { tagName: tag } });
    key('l', { target: { tagName: tag } });
    expect(s.playhead).toBe(0);
    expect(s.shuttleRate).toBe(0);
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  test('Escape clears a selection whatever has focus, without preventing the default', () => {
    s.selection = new Set([0]);
    s.selectionAnchor = 0;
    const e = key('Escape', { target: { tagName: 'input' } });
    expect(s.selection.size).toBe(0);
    expect(s.selectionAnchor).toBeNull();
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  test('Escape works without a session too', () => {
    s.videoPath = '';
    s.selection = new Set([3]);
    key('Escape');
    expect(s.selection.size).toBe(0);
  });

  test('without a session every transport key is ignored', () => {
    s.videoPath = '';
    const e = key('l');
    expect(s.shuttleRate).toBe(0);
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  test('held J, K, L and space act once but keep their default prevented', () => {
    key('l');
    const e = key('l', { repeat: true });
    key(' ', { repeat: true });
    key('j', { repeat: true });
    expect(s.shuttleRate).toBe(1);
    expect(e.preventDefault).toHaveBeenCalled();
  });

  test('other keys pass through untouched', () => {
    const e = key('a');
    expect(e.preventDefault).not.toHaveBeenCalled();
  });
});

test.each([
  [0, '◀◀ J', '▶ K', 'L ▶▶', false, false],
  [-1, '◀◀ 1×', '▶ K', 'L ▶▶', true, false],
  [-4, '◀◀ 4×', '▶ K', 'L ▶▶', true, false],
  [1, '◀◀ J', '❚❚ K', '1× ▶▶', false, true],
  [3, '◀◀ J', '❚❚ K', '3× ▶▶', false, true],
])('labels at rate %d', (rate, back, play, forward, backOn, forwardOn) => {
  expect(transportLabels(rate)).toEqual({ back, play, forward, backOn, forwardOn });
});
