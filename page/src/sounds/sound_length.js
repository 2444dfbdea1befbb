// The longest sound the editor takes (the offline render's limit), found from a file's header
// before its samples are read: a longer WAV or AIFF file is refused at once, whatever its size.
// headerSeconds is self-contained, so that the sound worker runs it too (see sound_worker.js).

export const MAX_SOUND_SECONDS = 600;
export const TOO_LONG = 'it is longer than 10 minutes, the longest sound Tolvane takes';
// The bytes at a file's start its header is looked for in.
export const HEAD_BYTES = 1 << 16;

// The seconds a WAV or AIFF file holds, from the header at its start (`head`, a Uint8Array) and
// its whole size in bytes (a data chunk longer than the file counts as far as the file goes);
// null for anything else or a header past the first bytes.
export function headerSeconds(head, fileSize) {
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  const fourCC = (at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  const extendedFloat = (at) => {
    const exponent = view.getUint16(at) & 0x7fff;
    const mantissa = view.getUint32(at + 2) * 2 ** 32 + view.getUint32(at + 6);
    return exponent === 0 && mantissa === 0 ? 0 : mantissa * 2 ** (exponent - 16383 - 63);
  };
  if (view.byteLength < 12) return null;
  const riff = fourCC(0) === 'RIFF' && fourCC(8) === 'WAVE';
  const aiff = fourCC(0) === 'FORM' && ['AIFF', 'AIFC'].includes(fourCC(8));
  if (!riff && !aiff) return null;
  let frameBytes = 0;
  let rate = 0;
  for (let at = 12; at + 8 <= view.byteLength;) {
    const id = fourCC(at);
    const length = view.getUint32(at + 4, riff);
    const body = at + 8;
    if (riff && id === 'fmt ' && body + 16 <= view.byteLength) {
      rate = view.getUint32(body + 4, true);
      frameBytes = view.getUint16(body + 12, true);
    } else if (riff && id === 'data') {
      return frameBytes > 0 && rate > 0 ? Math.floor(Math.min(length, fileSize - body) / frameBytes) / rate : null;
    } else if (aiff && id === 'COMM' && body + 18 <= view.byteLength) {
      rate = extendedFloat(body + 8);
      return rate > 0 ? view.getUint32(body + 2) / rate : null;
    }
    at = body + length + (length & 1);
  }
  return null;
}

// Throws TOO_LONG when a file (a Blob) holds more than MAX_SOUND_SECONDS by its header, which is
// all it reads (the sound worker has its own copy of this).
export async function refuseTooLong(file) {
  const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
  const seconds = headerSeconds(head, file.size);
  if (seconds !== null && seconds > MAX_SOUND_SECONDS) throw new Error(TOO_LONG);
}
