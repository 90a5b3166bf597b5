import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { applyStyleEdit, setChangeListener } from '../model/editing';
import { PageState } from '../model/state.svelte';
import { deferred, passTwoFrames, settle, FakeFrames, FakePlatform, FakeVideo } from '../../../tests/support/fakes';
import { Preview } from './preview';

let s: PageState;
let core: FakePlatform;
let frames: FakeFrames;
let shuttle: number[];
let p: Preview;

const twoFrames = () => passTwoFrames(frames);

beforeEach(() => {
  vi.useFakeTimers();
  s = new PageState();
  s.videoPath = '/m/clip.mov';
  s.cues = [{ index: 0, start: 1.5, end: 4.25, text: 'Hej', o: {} }];
  core = new FakePlatform();
  frames = new FakeFrames();
  shuttle = [];
  p = new Preview(s, core.api, (r) => shuttle.push(r), frames);
  setChangeListener(s, () => p.schedulePreview());
});

afterEach(() => {
  p.dispose();
  vi.useRealTimers();
});

const commands = () => core.calls.filter((c) => c.name !== 'tempDir');

describe('debounce', () => {
  test('a slider drag renders once, 250 ms after its last movement', async () => {
    for (let v = 30; v < 50; v++) {
      applyStyleEdit(s, 'size', v);
      vi.advanceTimersByTime(100);
    }
    expect(s.previewJob).toBe(0);
    vi.advanceTimersByTime(150);
    expect(s.previewJob).toBe(1);
    await twoFrames();
    expect(commands().map((c) => c.name)).toEqual(['write_ass', 'render_proxy']);
    expect(commands()[0].args?.content).toContain('\\fs49');
  });

  test('nothing is scheduled or rendered without a session', async () => {
    s.videoPath = '';
    applyStyleEdit(s, 'size', 50);
    vi.advanceTimersByTime(1000);
    await p.renderPreview();
    expect(s.previewJob).toBe(0);
    expect(s.rendering).toBe(false);
  });
});

test('job 7 writes its own files and publishes ?v=7 with the resume point', async () => {
  s.previewJob = 6;
  s.playhead = 12;
  const done = p.renderPreview();
  expect(s.rendering).toBe(true);
  s.playhead = 30; // moved during the render: the job remembers where it started
  await twoFrames();
  await done;
  expect(commands()).toEqual([
    { name: 'write_ass', args: { content: expect.stringContaining('[Script Info]'), outPath: '/tmp/vorlint_7.ass' } },
    { name: 'render_proxy', args: { video: '/m/clip.mov', ass: '/tmp/vorlint_7.ass', outMp4: '/tmp/vorlint_proxy_7.mp4' } },
  ]);
  expect(s.proxyUrl).toBe('http://127.0.0.1:1/t/tmp/vorlint_proxy_7.mp4?v=7');
  expect(s.pendingResume).toEqual({ time: 12, play: false });
  expect(s.rendering).toBe(false);
});

test('the temporary directory is asked once', async () => {
  const a = p.renderPreview();
  await twoFrames();
  await a;
  const b = p.renderPreview();
  await twoFrames();
  await b;
  expect(core.calls.filter((c) => c.name === 'tempDir')).toHaveLength(1);
});

describe('supersession', () => {
  test('a job superseded during the frame wait never reaches the core', async () => {
    const first = p.renderPreview();
    frames.tick();
    await settle();
    const second = p.renderPreview();
    await twoFrames();
    await Promise.all([first, second]);
    expect(commands().map((c) => c.args?.outPath ?? c.args?.outMp4)).toEqual([
      '/tmp/vorlint_2.ass',
      '/tmp/vorlint_proxy_2.mp4',
    ]);
  });

  test('an old job never publishes and the overlay stays until the newest job ends', async () => {
    const renders = [deferred<string>(), deferred<string>()];
    let r = 0;
    core.handlers.render_proxy = () => renders[r++].promise;
    const first = p.renderPreview();
    await twoFrames();
    const second = p.renderPreview(); // an edit while job 1 renders
    await twoFrames();
    renders[0].resolve('');
    await first;
    expect(s.proxyUrl).toBe('');
    expect(s.pendingResume).toBeNull();
    expect(s.rendering).toBe(true);
    renders[1].resolve('');
    await second;
    expect(s.proxyUrl).toMatch(/vorlint_proxy_2\.mp4\?v=2$/);
    expect(s.rendering).toBe(false);
  });

  test("a superseded job's error is dropped; the current job's error is shown", async () => {
    const renders = [deferred<string>(), deferred<string>()];
    let r = 0;
    core.handlers.render_proxy = () => renders[r++].promise;
    const first = p.renderPreview();
    await twoFrames();
    const second = p.renderPreview();
    await twoFrames();
    renders[0].reject(new Error('old failure'));
    await first;
    expect(s.errorMessage).toBe('');
    renders[1].reject(new Error('ffmpeg failed\nline 2'));
    await second;
    expect(s.errorMessage).toBe('ffmpeg failed\nline 2');
    expect(s.rendering).toBe(false);
    expect(s.proxyUrl).toBe('');
  });

  test('start-over during a render leaves no overlay once the job ends', async () => {
    const render = deferred<string>();
    core.handlers.render_proxy = () => render.promise;
    const job = p.renderPreview();
    await twoFrames();
    s.videoPath = '';
    s.cues = [];
    render.resolve('');
    await job;
    expect(s.rendering).toBe(false);
  });
});

describe('resume after a new proxy', () => {
  let video: FakeVideo;
  beforeEach(() => {
    video = new FakeVideo();
    s.videoElement = video;
  });

  test.each([
    ['position inside the video', { time: 30, play: false }, 30, []],
    ['beyond the end: 0.05 s before the probed duration', { time: 500, play: false }, 119.95, []],
    ['playing forward resumes at rate 1', { time: 3, play: true }, 3, [1]],
  ])('%s', (_name, resume, time, rates) => {
    s.pendingResume = resume;
    p.onPreviewLoaded();
    expect(video.currentTime).toBeCloseTo(time, 9);
    expect(s.playhead).toBe(video.currentTime);
    expect(shuttle).toEqual(rates);
    expect(s.pendingResume).toBeNull();
  });

  test('a very short video resumes at 0, never below', () => {
    s.duration = 0.02;
    s.pendingResume = { time: 1, play: false };
    p.onPreviewLoaded();
    expect(video.currentTime).toBe(0);
  });

  test('the play state is taken when the job starts: fast forward → rate 1; reverse untouched', async () => {
    s.shuttleRate = 3;
    const a = p.renderPreview();
    await twoFrames();
    await a;
    expect(s.pendingResume).toEqual({ time: 0, play: true });
    p.onPreviewLoaded();
    expect(shuttle).toEqual([1]);

    s.shuttleRate = -2;
    const b = p.renderPreview();
    await twoFrames();
    await b;
    expect(s.pendingResume?.play).toBe(false);
    p.onPreviewLoaded();
    expect(shuttle).toEqual([1]);
  });

  test('without a pending resume or a video nothing happens', () => {
    video.currentTime = 9;
    p.onPreviewLoaded();
    expect(video.currentTime).toBe(9);
    s.videoElement = null;
    s.pendingResume = { time: 1, play: true };
    p.onPreviewLoaded();
    expect(s.pendingResume).not.toBeNull();
  });
});
