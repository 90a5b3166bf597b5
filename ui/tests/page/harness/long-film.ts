// A long film as an automatic transcriber writes it: one cue per word, ten words
// to a sentence, a short pause between sentences.

export const WORDS_PER_SENTENCE = 10;
/** Seconds. */
export const WORD = 0.3;
export const PAUSE = 0.6;
export const SENTENCE = WORDS_PER_SENTENCE * WORD + PAUSE;

/** When cue `i` starts, seconds. */
export function wordStart(i: number): number {
  return Math.floor(i / WORDS_PER_SENTENCE) * SENTENCE + (i % WORDS_PER_SENTENCE) * WORD;
}

/** The middle of the pause after cue `i`'s sentence: there the sentence's last word lies on top. */
export function pauseAfter(i: number): number {
  return Math.floor(i / WORDS_PER_SENTENCE) * SENTENCE + WORDS_PER_SENTENCE * WORD + PAUSE / 2;
}

export function longFilmSrt(count: number): string {
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const start = wordStart(i);
    out.push(`${i + 1}\n${formatSrtTime(start)} --> ${formatSrtTime(start + WORD * 0.9)}\nord${i + 1}\n`);
  }
  return out.join('\n');
}

/** The film's length for `count` cues, seconds. */
export function longFilmDuration(count: number): number {
  return Math.ceil(count / WORDS_PER_SENTENCE) * SENTENCE;
}

/** Seconds as an SRT time stamp, 00:01:05,300. */
function formatSrtTime(t: number): string {
  const ms = Math.round(t * 1000);
  const pad = (n: number, w = 2) => String(n).padStart(w, '0');
  return `${pad(Math.floor(ms / 3600000))}:${pad(Math.floor(ms / 60000) % 60)}:${pad(Math.floor(ms / 1000) % 60)},${pad(ms % 1000, 3)}`;
}
