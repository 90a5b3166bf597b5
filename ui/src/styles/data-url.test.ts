import { afterEach, describe, expect, test } from 'vitest';
import { dataUrlBytes } from './data-url';

const decoder = Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array };
const own = decoder.fromBase64;

afterEach(() => {
  decoder.fromBase64 = own;
});

// The byte values at the edges, so a decoder that keeps UTF-16 units or signed
// bytes shows; and parameters ahead of the payload are not part of it.
const cases: [string, string, number[]][] = [
  ['all byte edges', 'data:font/woff2;base64,AAF/gP7/', [0, 1, 127, 128, 254, 255]],
  ['parameters before the payload', 'data:font/woff2;name=a;base64,d09GMg==', [0x77, 0x4f, 0x46, 0x32]],
  ['empty payload', 'data:font/woff2;base64,', []],
];

describe.each([
  ['by hand', undefined],
  ['natively', (text: string) => Uint8Array.from(Buffer.from(text, 'base64'))],
])('dataUrlBytes, decoded %s', (_how, native) => {
  test.each(cases)('%s', (_name, url, bytes) => {
    decoder.fromBase64 = native;
    expect([...dataUrlBytes(url)]).toEqual(bytes);
  });
});
