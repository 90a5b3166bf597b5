import { expect, test } from 'vitest';
import { formatClock, formatCueTime, formatFrameTimecode, fpsBadge } from './timecode';

test.each([
  [61.5, 25, '00:01:01:13'],
  [3725.04, 25, '01:02:05:01'],
  [59.99, 29.97, '00:00:59:28'],
  [0.02, 25, '00:00:00:01'],
  [-3, 25, '00:00:00:00'],
  [360000, 25, '100:00:00:00'],
  [119.96, 25, '00:01:59:24'],
  // Below 0.5 fps round(fps) is 0: frames are grouped one per second.
  [10, 0.2, '00:00:02:00'],
  [100, 0.4, '00:00:40:00'],
  [5, 0, '00:00:00:00'],
  [5, Number.NaN, '00:00:00:00'],
])('formatFrameTimecode(%d s, %d fps) = %s', (t, fps, text) => {
  expect(formatFrameTimecode(t, fps)).toBe(text);
});

test.each([
  [65.9, '1:05', '00:01:05'],
  [3725, '62:05', '00:62:05'],
  [0, '0:00', '00:00:00'],
  [12.4, '0:12', '00:00:12'],
])('%d s: clock %s, cue time %s', (t, clock, cue) => {
  expect(formatClock(t)).toBe(clock);
  expect(formatCueTime(t)).toBe(cue);
});

test.each([
  [25, '25.00 fps'],
  [30000 / 1001, '29.97 fps'],
  [23.976, '23.98 fps'],
])('fpsBadge(%d) = %s', (fps, text) => {
  expect(fpsBadge(fps)).toBe(text);
});
