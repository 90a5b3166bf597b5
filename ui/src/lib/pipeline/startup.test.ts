import { afterEach, expect, test, vi } from 'vitest';
import { applyStyleEdit } from '../model/editing';
import { page } from '../model/state.svelte';
import { FakePlatform } from '../../../tests/support/fakes';
import { core as pageCore, errorText, setPlatform } from '../platform/core';
import { startPage } from './startup';

afterEach(() => {
  setPlatform(null);
  vi.useRealTimers();
});

test('after its first frame the page subscribes to drops and progress; style edits schedule previews', async () => {
  vi.useFakeTimers();
  const core = new FakePlatform();
  setPlatform(core);
  const started = startPage();
  expect([...core.listeners.keys()]).toEqual([]);
  await vi.advanceTimersToNextFrame();
  await vi.advanceTimersByTimeAsync(0);
  await started;
  expect([...core.listeners.keys()].sort()).toEqual(['drag-drop', 'export-progress']);

  core.emit('export-progress', 12.5);
  expect(page.exportProgress).toBe(12.5);
  core.emit('drag-drop', { kind: 'over', paths: [] });
  expect(page.dragActive).toBe(true);

  page.videoPath = '/m/a.mp4';
  page.cues = [{ index: 0, start: 0, end: 1, text: '', o: {} }];
  applyStyleEdit(page, 'y', 30);
  vi.advanceTimersByTime(250);
  expect(page.previewJob).toBe(1);
});

test('calls reach the injected bridge; a rejection keeps the core text', async () => {
  const core = new FakePlatform();
  core.handlers.probe_info = () => {
    throw new Error('Kunde inte läsa videon');
  };
  setPlatform(core);
  const err = await pageCore.probeInfo({ video: '/x.mp4' }).catch((e) => e);
  expect(errorText(err)).toBe('Kunde inte läsa videon');
  expect(core.calls).toEqual([{ name: 'probe_info', args: { video: '/x.mp4' } }]);
  expect(errorText('plain')).toBe('plain');
});
