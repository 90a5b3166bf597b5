// The export: format and preset choice in the footer, then a full-quality encode
// next to the source video with progress shown on the stage.
import { buildAssScript, roundHalfUp } from '../model/ass';
import { page, type ExportFormat, type PageState } from '../model/state.svelte';
import { browserFrames, core, errorText, waitFrames, type Core, type Frames } from '../platform/core';
import { preview } from './preview';

export interface Preset {
  /** Passed to the core as text. */
  value: string;
  /** The short text under the format's name. */
  chip: string;
  /** The row in the popover. */
  label: string;
}

export const mp4Presets: readonly Preset[] = [
  { value: '16', chip: 'CRF 16', label: 'Maxkvalitet · CRF 16' },
  { value: '18', chip: 'CRF 18', label: 'Hög · CRF 18' },
  { value: '20', chip: 'CRF 20', label: 'Standard · CRF 20' },
  { value: '23', chip: 'CRF 23', label: 'Balanserad · CRF 23' },
  { value: '26', chip: 'CRF 26', label: 'Mindre fil · CRF 26' },
  { value: '28', chip: 'CRF 28', label: 'Liten fil · CRF 28' },
];

export const proresPresets: readonly Preset[] = [
  { value: '0', chip: 'Proxy', label: 'ProRes Proxy' },
  { value: '1', chip: 'LT', label: 'ProRes LT' },
  { value: '2', chip: '422', label: 'ProRes 422' },
  { value: '3', chip: 'HQ', label: 'ProRes 422 HQ' },
];

export const EXPORT_SCRIPT_NAME = 'vorlint_export.ass';
export const SAVED_PREFIX = '✅ Sparad bredvid originalet: ';

export function presetsFor(format: ExportFormat): readonly Preset[] {
  return format === 'prores' ? proresPresets : mp4Presets;
}

/** The chip of a preset value, e.g. CRF 20 or HQ; the value itself if no row has it. */
export function presetChip(format: ExportFormat, value: string): string {
  return presetsFor(format).find((p) => p.value === value)?.chip ?? value;
}

/** The popover's heading. */
export function popoverHeading(format: ExportFormat): string {
  return format === 'prores' ? 'ProRes · profil' : 'MP4 · kvalitet';
}

/** The source path without its extension, then _textad and the format's extension:
 *  the export lands next to the source. */
export function outputPath(videoPath: string, format: ExportFormat): string {
  // Only a full stop within the file name starts an extension.
  const stem = videoPath.replace(/\.[^./]*$/, '');
  return stem + (format === 'prores' ? '_textad.mov' : '_textad.mp4');
}

/** The last component of a path. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The export card's title, e.g. Exporterar (H.264, CRF 20) or Exporterar (ProRes HQ). */
export function exportTitle(state: Pick<PageState, 'exportFormat' | 'mp4Quality' | 'proresProfile'>): string {
  return state.exportFormat === 'prores'
    ? `Exporterar (ProRes ${presetChip('prores', state.proresProfile)})`
    : `Exporterar (H.264, CRF ${state.mp4Quality})`;
}

/** The percentage under the progress track, rounded: 33.4 → 33%. */
export function progressText(percent: number): string {
  return `${roundHalfUp(percent)}%`;
}

/** The export button's text. */
export function exportButtonLabel(exporting: boolean): string {
  return exporting ? '🔥 Bränner…' : '🔥 Bränn in & spara film';
}

export type ExportPlatform = Pick<Core, 'writeAss' | 'exportVideo' | 'listen'>;

export class ExportFlow {
  constructor(
    private readonly state: PageState,
    private readonly platform: ExportPlatform = core,
    private readonly getTempDir: () => Promise<string> = () => preview.getTempDir(),
    private readonly frames: Frames = browserFrames,
  ) {}

  /** Every "export-progress" event, whenever it comes, sets the shown percentage. */
  subscribe(): Promise<() => void> {
    return this.platform.listen('export-progress', (p) => {
      this.state.exportProgress = p;
    });
  }

  /** Opens the format's popover, or closes it if it is the open one. */
  togglePopover(format: ExportFormat): void {
    this.state.openPopover = this.state.openPopover === format ? null : format;
  }

  /** A format's pick button: chooses the format, leaves the popover as it is. */
  pickFormat(format: ExportFormat): void {
    this.state.exportFormat = format;
  }

  /** A format's chevron: chooses the format and toggles its popover. */
  chevron(format: ExportFormat): void {
    this.state.exportFormat = format;
    this.togglePopover(format);
  }

  /** A row of the open popover. */
  choosePreset(value: string): void {
    if (this.state.openPopover === 'mp4') this.state.mp4Quality = value;
    else this.state.proresProfile = value;
    this.state.openPopover = null;
  }

  /** A click anywhere in the window; `insideControl` when it landed in the format control. */
  windowClick(insideControl: boolean): void {
    if (this.state.openPopover !== null && !insideControl) this.state.openPopover = null;
  }

  /** The export button. Resolves when the export has ended either way. */
  async startExport(): Promise<void> {
    const s = this.state;
    if (!s.hasSession || s.exporting) return;
    s.errorMessage = '';
    s.exporting = true;
    s.exportProgress = 0;
    s.statusMessage = '';
    try {
      await waitFrames(this.frames, 2);
      const dir = await this.getTempDir();
      const assPath = `${dir}/${EXPORT_SCRIPT_NAME}`;
      const script = buildAssScript(s.cues, s.baseStyle, s.videoWidth, s.videoHeight);
      await this.platform.writeAss({ content: script, outPath: assPath });
      const format = s.exportFormat;
      const written = await this.platform.exportVideo({
        video: s.videoPath,
        ass: assPath,
        outPath: outputPath(s.videoPath, format),
        format,
        variant: format === 'prores' ? s.proresProfile : s.mp4Quality,
        duration: s.duration,
      });
      s.statusMessage = SAVED_PREFIX + baseName(written);
    } catch (e) {
      s.errorMessage = errorText(e);
    } finally {
      s.exporting = false;
    }
  }
}

export const exportFlow = new ExportFlow(page);
