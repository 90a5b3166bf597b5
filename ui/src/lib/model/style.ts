// The seven style keys, their base defaults and the fixed tables that go with them.

export interface Style {
  /** A font-family list as style sheets write it; one of `fontChoices`. */
  font: string;
  /** Pixels of the video (the script's play resolution). */
  size: number;
  /** #rrggbb, lower case. */
  textColor: string;
  /** 0..100: height of the text's bottom edge within the band between 4 % margins. */
  y: number;
  plateOn: boolean;
  plateColor: string;
  /** 0..100: coverage of the plate in percent. */
  plateOpacity: number;
}

export type StyleKey = keyof Style;

/** A cue's overrides: any subset of the style keys. */
export type StyleOverrides = Partial<Style>;

export const styleKeys: readonly StyleKey[] = [
  'font',
  'size',
  'textColor',
  'y',
  'plateOn',
  'plateColor',
  'plateOpacity',
];

const defaults: Readonly<Style> = Object.freeze({
  font: "'Helvetica Neue',Arial,sans-serif",
  size: 44,
  textColor: '#ffffff',
  y: 10,
  plateOn: true,
  plateColor: '#000000',
  plateOpacity: 60,
});

/** A fresh base style at its defaults. */
export function defaultStyle(): Style {
  return { ...defaults };
}

export interface FontChoice {
  value: string;
  label: string;
}

export const fontChoices: readonly FontChoice[] = [
  { value: "'Helvetica Neue',Arial,sans-serif", label: 'Helvetica Neue' },
  { value: "'Inter',sans-serif", label: 'Inter' },
  { value: 'Arial,sans-serif', label: 'Arial' },
  { value: 'Georgia,serif', label: 'Georgia' },
  { value: "'Courier New',monospace", label: 'Courier New' },
  { value: 'Impact,sans-serif', label: 'Impact' },
];

export type StyleGroup = 'text' | 'height' | 'plate';

/** The key groups that the style panel resets together. */
export const styleGroups: Readonly<Record<StyleGroup, readonly StyleKey[]>> = {
  text: ['font', 'size', 'textColor'],
  height: ['y'],
  plate: ['plateOn', 'plateColor', 'plateOpacity'],
};
