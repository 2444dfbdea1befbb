// Text and byte encodings of the bridge: base64 of UTF-8 text, base64 of raw bytes, file names.

const RUN = 8192;

function bytesToBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += RUN) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + RUN));
  }
  return btoa(binary);
}

export function encodeText(text) {
  return bytesToBase64(new TextEncoder().encode(String(text)));
}

export function decodeBytes(base64) {
  const binary = atob(String(base64));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Throws on text that is not base64 or not UTF-8.
export function decodeText(base64) {
  return new TextDecoder('utf-8', { fatal: true }).decode(decodeBytes(base64));
}

// Raw bytes (an ArrayBuffer, a typed array or a view) as base64.
export function encodeBytes(data) {
  if (data instanceof ArrayBuffer) return bytesToBase64(new Uint8Array(data));
  return bytesToBase64(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
}

export function cleanFileName(name) {
  return String(name).replace(/[\\/:*?"<>|&]/g, '-');
}
