// The five commands of the native core as the page calls them: each command's
// name, argument keys and result type are written here once. Everything else on
// the page calls the typed functions (`writeAss`, `renderProxy`, ...), never a
// command by its name. The core's events and their payloads are tabled here too.

/** The video's measurements; the core sends the keys in this order. */
export interface ProbeInfo {
  /** Container duration in seconds. */
  duration: number;
  /** Average frame rate of the first video stream (25 when unreadable). */
  fps: number;
  /** Displayed size of the first video stream in pixels (1280 × 720 when unreadable). */
  width: number;
  height: number;
}

/** Installed font families, sorted and without duplicates. */
export interface FontList {
  families: string[];
}

export type ExportFormat = 'mp4' | 'prores';

/** Each command's argument record and its success value. */
export interface CommandTable {
  write_ass: { args: { content: string; outPath: string }; result: string };
  render_proxy: { args: { video: string; ass: string; outMp4: string }; result: string };
  probe_info: { args: { video: string }; result: ProbeInfo };
  list_fonts: { args: Record<string, never>; result: FontList };
  export_video: {
    args: {
      video: string;
      ass: string;
      outPath: string;
      format: ExportFormat;
      /** The preset: a CRF ("20") for MP4, a profile ("0" to "3") for ProRes. */
      variant: string;
      /** Seconds, for the progress percentage. */
      duration: number;
    };
    result: string;
  };
}

export type CommandName = keyof CommandTable;
export type CommandArgs<K extends CommandName> = CommandTable[K]['args'];
export type CommandResult<K extends CommandName> = CommandTable[K]['result'];

/** The transport's call: one command by name, its value or a rejection with the core's text. */
export type Invoke = <K extends CommandName>(name: K, args: CommandArgs<K>) => Promise<CommandResult<K>>;

/** The commands as the page uses them. */
export interface Commands {
  /** Writes `content` to `outPath`; resolves with the path. */
  writeAss(args: CommandArgs<'write_ass'>): Promise<string>;
  /** Renders the 640-wide preview proxy; resolves with `outMp4`. */
  renderProxy(args: CommandArgs<'render_proxy'>): Promise<string>;
  probeInfo(args: CommandArgs<'probe_info'>): Promise<ProbeInfo>;
  listFonts(): Promise<FontList>;
  /** Burns the subtitles in at full quality; resolves with the written path. */
  exportVideo(args: CommandArgs<'export_video'>): Promise<string>;
}

export type DragDropKind = 'enter' | 'over' | 'drop' | 'leave';

export interface DragDropPayload {
  kind: DragDropKind;
  /** Absolute paths; present for "enter" and "drop", empty otherwise. */
  paths: string[];
}

/** Each event the core sends and its payload. */
export interface EventTable {
  /** The running export's percentage. */
  'export-progress': number;
  /** A file drag over the window, from the native drop target. */
  'drag-drop': DragDropPayload;
}

export type EventName = keyof EventTable;

/** Subscribes to one of the core's events; resolves with the function that unsubscribes. */
export type Listen = <E extends EventName>(event: E, handler: (payload: EventTable[E]) => void) => Promise<() => void>;

/** The typed commands over one transport. */
export function commandsOver(invoke: Invoke): Commands {
  return {
    writeAss: (args) => invoke('write_ass', args),
    renderProxy: (args) => invoke('render_proxy', args),
    probeInfo: (args) => invoke('probe_info', args),
    listFonts: () => invoke('list_fonts', {}),
    exportVideo: (args) => invoke('export_video', args),
  };
}
