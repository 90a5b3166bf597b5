type Base64Decoder = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

/** The bytes of a base64 `data:` URL, decoded natively where the engine can. */
export function dataUrlBytes(url: string): Uint8Array<ArrayBuffer> {
  const text = url.slice(url.indexOf(',') + 1);
  const native = (Uint8Array as unknown as Base64Decoder).fromBase64;
  if (native) return native(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
