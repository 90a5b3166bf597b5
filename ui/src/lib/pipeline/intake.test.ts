import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { PageState } from '../model/state.svelte';
import { deferred, FakePlatform } from '../../../tests/support/fakes';
import type { ProbeInfo } from '../platform/commands';
import { extensionOf, Intake, intakeStatus } from './intake';

const SRT = '1\n00:00:01,000 --> 00:00:02,000\nHej\n\n2\n00:00:03,000 --> 00:00:04,000\nDå\n';

let s: PageState;
let core: FakePlatform;
let renders: Array<{ playhead: number; resume: unknown }>;
let shuttle: number[];
let intake: Intake;

beforeEach(() => {
  vi.useFakeTimers();
  s = new PageState();
  core = new FakePlatform();
  core.files = { '/m/subs.srt': SRT, '/m/empty.srt': 'nothing here' };
  core.handlers.probe_info = (): ProbeInfo => ({ duration: 61, fps: 30, width: 1920, height: 1080 });
  renders = [];
  shuttle = [];
  intake = new Intake(s, core.api, {
    renderPreview: async () => {
      renders.push({ playhead: s.playhead, resume: s.pendingResume });
    },
    setShuttle: (r) => shuttle.push(r),
  });
});

afterEach(() => vi.useRealTimers());

test.each([
  ['/m/CLIP.MOV', 'mov'],
  ['/m/a.b/notes.txt', 'txt'],
  ['/m/a.b/README', 'b/readme'],
  ['/m/noext', '/m/noext'],
  ['/m/x.SRT', 'srt'],
])('extensionOf(%s) = %s', (path, ext) => {
  expect(extensionOf(path)).toBe(ext);
});

describe('drag and drop', () => {
  test('"over" marks the zone active; any other kind clears it', () => {
    intake.onDragDrop({ kind: 'over', paths: [] });
    expect(s.dragActive).toBe(true);
    intake.onDragDrop({ kind: 'leave', paths: [] });
    expect(s.dragActive).toBe(false);
    intake.onDragDrop({ kind: 'over', paths: [] });
    intake.onDragDrop({ kind: 'enter', paths: ['/a.mp4'] });
    expect(s.dragActive).toBe(false);
    expect(s.pendingDrops).toEqual([]);
  });

  test('a drop is queued, drained as one batch after the event, and busy until it ends', async () => {
    const probe = deferred<ProbeInfo>();
    core.handlers.probe_info = () => probe.promise;
    s.errorMessage = 'old';
    intake.onDragDrop({ kind: 'drop', paths: ['/m/clip.mov', '/m/subs.srt'] });
    expect(s.pendingDrops).toEqual([]);
    expect(s.intakeBusy).toBe(true);
    expect(s.errorMessage).toBe('');
    expect(core.calls).toEqual([]); // not before the current event is handled
    await vi.advanceTimersByTimeAsync(0);
    expect(core.calls.map((c) => c.name)).toEqual(['probe_info']);
    probe.resolve({ duration: 61, fps: 30, width: 1920, height: 1080 });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.intakeBusy).toBe(false);
    expect(s.hasSession).toBe(true);
  });

  test('a batch of only other files still clears the error and is busy briefly', async () => {
    s.errorMessage = 'old';
    intake.onDragDrop({ kind: 'drop', paths: ['/m/notes.txt'] });
    expect(s.intakeBusy).toBe(true);
    expect(s.errorMessage).toBe('');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.intakeBusy).toBe(false);
    expect(core.calls).toEqual([]);
  });

  test('the first batch to finish ends the busy state', async () => {
    const slow = deferred<ProbeInfo>();
    core.handlers.probe_info = () => slow.promise;
    intake.onDragDrop({ kind: 'drop', paths: ['/m/clip.mov'] });
    await vi.advanceTimersByTimeAsync(0);
    intake.onDragDrop({ kind: 'drop', paths: ['/m/notes.txt'] });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.intakeBusy).toBe(false);
  });
});

describe('ingestPaths', () => {
  test('a video alone starts no session and renders nothing', async () => {
    await intake.ingestPaths(['/m/clip.mov']);
    expect(s.videoPath).toBe('/m/clip.mov');
    expect([s.duration, s.fps, s.videoWidth, s.videoHeight]).toEqual([61, 30, 1920, 1080]);
    expect(intakeStatus(s)).toBe('✅ film · ⬜ ingen .srt');
    expect(renders).toEqual([]);
  });

  test('video and subtitles together start the session and render once, paused at 0', async () => {
    s.playhead = 33;
    await intake.ingestPaths(['/m/subs.srt', '/m/clip.mov']);
    expect(s.cues.map((c) => [c.index, c.text, c.o])).toEqual([
      [0, 'Hej', {}],
      [1, 'Då', {}],
    ]);
    expect(renders).toEqual([{ playhead: 0, resume: { time: 0, play: false } }]);
    expect(intakeStatus(s)).toBe('✅ film · ✅ undertext');
  });

  test('two videos: both probed in order, the second stays', async () => {
    await intake.ingestPaths(['/m/a.mp4', '/m/b.webm']);
    expect(core.calls.map((c) => c.args?.video)).toEqual(['/m/a.mp4', '/m/b.webm']);
    expect(s.videoPath).toBe('/m/b.webm');
  });

  test('a failed probe falls back to 120 s and 25 fps and keeps the size', async () => {
    await intake.ingestPaths(['/m/clip.mov']);
    core.handlers.probe_info = () => {
      throw new Error('ffprobe missing');
    };
    await intake.ingestPaths(['/m/other.mkv', '/m/subs.srt']);
    expect([s.duration, s.fps, s.videoWidth, s.videoHeight]).toEqual([120, 25, 1920, 1080]);
    expect(s.errorMessage).toBe('');
    expect(renders).toHaveLength(1);
  });

  test.each([
    ['zero fps becomes 25; zero width keeps the size', { duration: 10, fps: 0, width: 0, height: 99 }, [10, 25, 1280, 720]],
    ['missing fps becomes 25', { duration: 10, width: 640, height: 360 }, [10, 25, 640, 360]],
  ])('%s', async (_n, result, expected) => {
    core.handlers.probe_info = () => result as ProbeInfo;
    await intake.ingestPaths(['/m/clip.avi']);
    expect([s.duration, s.fps, s.videoWidth, s.videoHeight]).toEqual(expected);
  });

  test('an unreadable subtitle file shows the error and keeps the cues', async () => {
    await intake.ingestPaths(['/m/clip.mov', '/m/subs.srt']);
    core.files['/m/locked.srt'] = new Error('Permission denied (os error 13)');
    await intake.ingestPaths(['/m/locked.srt']);
    expect(s.errorMessage).toBe('Kunde inte läsa .srt: Permission denied (os error 13)');
    expect(s.cues).toHaveLength(2);
  });

  test('a leading byte-order mark is dropped', async () => {
    core.files['/m/bom.srt'] = '\uFEFF00:00:01,000 --> 00:00:02,000\nA';
    await intake.ingestPaths(['/m/bom.srt']);
    expect(s.cues).toHaveLength(1);
  });

  test('a new subtitle file replaces cues, overrides and selection; the base style stays', async () => {
    await intake.ingestPaths(['/m/clip.mov', '/m/subs.srt']);
    s.cues[1].o.size = 70;
    s.baseStyle.size = 50;
    s.selection = new Set([1]);
    s.selectionAnchor = 1;
    await intake.ingestPaths(['/m/subs.srt']);
    expect(s.cues[1].o).toEqual({});
    expect(s.selection.size).toBe(0);
    expect(s.selectionAnchor).toBeNull();
    expect(s.baseStyle.size).toBe(50);
    expect(renders).toHaveLength(2);
  });

  test('a subtitle file without cues ends the session', async () => {
    await intake.ingestPaths(['/m/clip.mov', '/m/subs.srt']);
    await intake.ingestPaths(['/m/empty.srt']);
    expect(s.hasSession).toBe(false);
    expect(intakeStatus(s)).toBe('✅ film · ⬜ ingen .srt');
    expect(renders).toHaveLength(1);
  });
});

test('start-over stops playback, empties the session and keeps styles, export settings, zoom and probe values', async () => {
  await intake.ingestPaths(['/m/clip.mov', '/m/subs.srt']);
  s.baseStyle.y = 40;
  s.exportFormat = 'prores';
  s.zoom = 3;
  s.proxyUrl = 'x';
  s.statusMessage = 'ok';
  s.errorMessage = 'err';
  s.previewJob = 4;
  s.selection = new Set([0]);
  s.selectionAnchor = 0;
  intake.startOver();
  expect(shuttle).toEqual([0]);
  expect([s.videoPath, s.cues.length, s.proxyUrl, s.statusMessage]).toEqual(['', 0, '', '']);
  expect(s.selection.size).toBe(0);
  expect(s.selectionAnchor).toBeNull();
  expect(intakeStatus(s)).toBe('⬜ ingen film · ⬜ ingen .srt');
  expect([s.baseStyle.y, s.exportFormat, s.zoom, s.duration, s.errorMessage, s.previewJob]).toEqual([
    40,
    'prores',
    3,
    61,
    'err',
    4,
  ]);
});
