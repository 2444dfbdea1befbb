// The longest sound the editor takes (the offline render's limit), found from a file's header
// before its samples are read: a longer WAV or AIFF file is refused at once, whatever its size.

export const MAX_SOUND_SECONDS = 600;
export const TOO_LONG = 'it is longer than 10 minutes, the longest sound Tolvane takes';

// The bytes a header is looked for in.
const HEAD_BYTES = 1 << 16;

const fourCC = (view, at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));

function extendedFloat(view, at) {
  const exponent = view.getUint16(at) & 0x7fff;
  const mantissa = view.getUint32(at + 2) * 2 ** 32 + view.getUint32(at + 6);
  return exponent === 0 && mantissa === 0 ? 0 : mantissa * 2 ** (exponent - 16383 - 63);
}

// The seconds a WAV or AIFF file holds, from the header at its start (`head`, a Uint8Array) and
// its whole size in bytes (a data chunk longer than the file counts as far as the file goes);
// null for anything else or a header past the first bytes.
export function headerSeconds(head, fileSize) {
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  if (view.byteLength < 12) return null;
  const riff = fourCC(view, 0) === 'RIFF' && fourCC(view, 8) === 'WAVE';
  const aiff = fourCC(view, 0) === 'FORM' && ['AIFF', 'AIFC'].includes(fourCC(view, 8));
  if (!riff && !aiff) return null;
  let frameBytes = 0;
  let rate = 0;
  for (let at = 12; at + 8 <= view.byteLength;) {
    const id = fourCC(view, at);
    const length = view.getUint32(at + 4, riff);
    const body = at + 8;
    if (riff && id === 'fmt ' && body + 16 <= view.byteLength) {
      rate = view.getUint32(body + 4, true);
      frameBytes = view.getUint16(body + 12, true);
    } else if (riff && id === 'data') {
      return frameBytes > 0 && rate > 0 ? Math.floor(Math.min(length, fileSize - body) / frameBytes) / rate : null;
    } else if (aiff && id === 'COMM' && body + 18 <= view.byteLength) {
      rate = extendedFloat(view, body + 8);
      return rate > 0 ? view.getUint32(body + 2) / rate : null;
    }
    at = body + length + (length & 1);
  }
  return null;
}

// Rejects with TOO_LONG when a file (a Blob) holds more than MAX_SOUND_SECONDS by its header;
// reads only the header.
export async function refuseTooLong(file) {
  const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
  const seconds = headerSeconds(head, file.size);
  if (seconds !== null && seconds > MAX_SOUND_SECONDS) throw new Error(TOO_LONG);
}
