import { beforeEach, describe, expect, test } from 'vitest';
import { PageState } from '../model/state.svelte';
import { deferred, passTwoFrames, settle, FakeFrames, FakePlatform } from '../../../tests/support/fakes';
import {
  ExportFlow,
  exportButtonLabel,
  exportTitle,
  outputPath,
  presetChip,
  progressText,
} from './export-flow';

let s: PageState;
let core: FakePlatform;
let frames: FakeFrames;
let flow: ExportFlow;

const twoFrames = () => passTwoFrames(frames);

beforeEach(() => {
  s = new PageState();
  s.videoPath = '/Movies/clip.final.mov';
  s.cues = [{ index: 0, start: 1, end: 2, text: 'Hej', o: {} }];
  s.duration = 42.5;
  core = new FakePlatform();
  core.handlers.export_video = (args) => args.outPath;
  frames = new FakeFrames();
  flow = new ExportFlow(s, core.api, async () => '/tmp', frames);
});

test.each([
  ['/Movies/clip.final.mov', 'mp4', '/Movies/clip.final_textad.mp4'],
  ['/Movies/clip.final.mov', 'prores', '/Movies/clip.final_textad.mov'],
  ['/Movies/my.folder/clip.MP4', 'mp4', '/Movies/my.folder/clip_textad.mp4'],
] as const)('outputPath(%s, %s) = %s', (video, format, out) => {
  expect(outputPath(video, format)).toBe(out);
});

test('export as MP4: script, command arguments, success line', async () => {
  const done = flow.startExport();
  expect(s.exporting).toBe(true);
  expect(core.calls).toEqual([]); // the overlay is painted first
  await twoFrames();
  await done;
  expect(core.calls).toEqual([
    { name: 'write_ass', args: { content: expect.stringContaining('Dialogue: 0,0:00:01.00'), outPath: '/tmp/vorlint_export.ass' } },
    {
      name: 'export_video',
      args: {
        video: '/Movies/clip.final.mov',
        ass: '/tmp/vorlint_export.ass',
        outPath: '/Movies/clip.final_textad.mp4',
        format: 'mp4',
        variant: '20',
        duration: 42.5,
      },
    },
  ]);
  expect(s.statusMessage).toBe('✅ Sparad bredvid originalet: clip.final_textad.mp4');
  expect(s.exporting).toBe(false);
});

test('ProRes passes the profile as the variant', async () => {
  s.exportFormat = 'prores';
  s.proresProfile = '1';
  const done = flow.startExport();
  await twoFrames();
  await done;
  expect(core.calls[1].args).toMatchObject({ format: 'prores', variant: '1', outPath: '/Movies/clip.final_textad.mov' });
});

test('start clears messages and progress; a failure shows the text unchanged and frees the button', async () => {
  s.errorMessage = 'old';
  s.statusMessage = '✅ old';
  s.exportProgress = 80;
  core.handlers.export_video = () => {
    throw new Error('Export misslyckades\nrad 1\nrad 2');
  };
  const done = flow.startExport();
  expect([s.errorMessage, s.statusMessage, s.exportProgress]).toEqual(['', '', 0]);
  await twoFrames();
  await done;
  expect(s.errorMessage).toBe('Export misslyckades\nrad 1\nrad 2');
  expect(s.statusMessage).toBe('');
  expect(s.exporting).toBe(false);
});

test('a second press while exporting, or no session, does nothing', async () => {
  const encode = deferred<string>();
  core.handlers.export_video = () => encode.promise;
  const first = flow.startExport();
  await twoFrames();
  await flow.startExport();
  expect(core.calls.filter((c) => c.name === 'export_video')).toHaveLength(1);
  encode.resolve('/Movies/clip.final_textad.mp4');
  await first;
  s.cues = [];
  await flow.startExport();
  expect(s.exporting).toBe(false);
  expect(core.calls).toHaveLength(2);
});

test('progress events set the percentage whenever they come', async () => {
  await flow.subscribe();
  core.emit('export-progress', 33.4);
  expect(s.exportProgress).toBe(33.4);
  expect(progressText(s.exportProgress)).toBe('33%');
  expect(progressText(99.5)).toBe('100%');
});

describe('format picker and popover', () => {
  test('defaults: chips CRF 20 and HQ, MP4 active, no popover', () => {
    expect(presetChip('mp4', s.mp4Quality)).toBe('CRF 20');
    expect(presetChip('prores', s.proresProfile)).toBe('HQ');
    expect(s.exportFormat).toBe('mp4');
    expect(s.openPopover).toBeNull();
  });

  test('the ProRes chevron while MP4 is open switches format and popover; again closes it', () => {
    flow.chevron('mp4');
    expect(s.openPopover).toBe('mp4');
    flow.chevron('prores');
    expect([s.exportFormat, s.openPopover]).toEqual(['prores', 'prores']);
    flow.chevron('prores');
    expect([s.exportFormat, s.openPopover]).toEqual(['prores', null]);
  });

  test('choosing a row stores it for the open popover and closes it', () => {
    flow.chevron('mp4');
    flow.choosePreset('18');
    expect(s.mp4Quality).toBe('18');
    expect(s.openPopover).toBeNull();
    expect(presetChip('mp4', s.mp4Quality)).toBe('CRF 18');
    flow.chevron('prores');
    flow.choosePreset('0');
    expect([s.proresProfile, s.mp4Quality]).toEqual(['0', '18']);
  });

  test('a pick button changes only the format; outside clicks close without changes', () => {
    flow.chevron('mp4');
    flow.pickFormat('prores');
    expect(s.openPopover).toBe('mp4');
    flow.windowClick(true);
    expect(s.openPopover).toBe('mp4');
    flow.windowClick(false);
    expect(s.openPopover).toBeNull();
    expect([s.exportFormat, s.mp4Quality, s.proresProfile]).toEqual(['prores', '20', '3']);
  });
});

test.each([
  [{ exportFormat: 'mp4', mp4Quality: '20', proresProfile: '3' }, 'Exporterar (H.264, CRF 20)'],
  [{ exportFormat: 'prores', mp4Quality: '20', proresProfile: '3' }, 'Exporterar (ProRes HQ)'],
  [{ exportFormat: 'prores', mp4Quality: '20', proresProfile: '0' }, 'Exporterar (ProRes Proxy)'],
] as const)('export title %j', (state, title) => {
  expect(exportTitle(state)).toBe(title);
});

test('export button label', () => {
  expect(exportButtonLabel(false)).toBe('🔥 Bränn in & spara film');
  expect(exportButtonLabel(true)).toBe('🔥 Bränner…');
});
