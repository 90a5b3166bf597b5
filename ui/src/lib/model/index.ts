export * from './style';
export * from './cue';
export * from './elements';
export * from './state.svelte';
export * from './editing';
export * from './srt';
export * from './ass';
export * from './timecode';
