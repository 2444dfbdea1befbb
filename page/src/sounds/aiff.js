// Reading AIFF and AIFF-C files with uncompressed samples (the browser's decoder does not read
// them), and writing planar float channels as a 32-bit float WAV file the decoder does read.
// Every function here uses only its arguments and the others, so the sound worker runs them too.

function fourCC(view, offset) {
  return String.fromCharCode(view.getUint8(offset), view.getUint8(offset + 1), view.getUint8(offset + 2), view.getUint8(offset + 3));
}

// The 80-bit extended float of the COMM chunk.
function extendedFloat(view, offset) {
  const exponentWord = view.getUint16(offset);
  const high = view.getUint32(offset + 2);
  const low = view.getUint32(offset + 6);
  const sign = exponentWord & 0x8000 ? -1 : 1;
  const exponent = exponentWord & 0x7fff;
  if (exponent === 0 && high === 0 && low === 0) return 0;
  const mantissa = high * 2 ** 32 + low;
  return sign * mantissa * 2 ** (exponent - 16383 - 63);
}

export function isAiff(bytes) {
  if (bytes.length < 12) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const form = fourCC(view, 8);
  return fourCC(view, 0) === 'FORM' && (form === 'AIFF' || form === 'AIFC');
}

function sampleReader(view, compression, bits) {
  const PCM_BIG_ENDIAN = ['NONE', 'twos', 'in24', 'in32'];
  const FLOAT_32 = ['fl32', 'FL32'];
  const FLOAT_64 = ['fl64', 'FL64'];
  if (FLOAT_32.includes(compression)) return { size: 4, read: (at) => view.getFloat32(at) };
  if (FLOAT_64.includes(compression)) return { size: 8, read: (at) => view.getFloat64(at) };
  const littleEndian = compression === 'sowt';
  if (!littleEndian && !PCM_BIG_ENDIAN.includes(compression) && compression !== 'raw ') {
    throw new Error(`AIFF-C compression "${compression.trim()}" is not supported`);
  }
  if (!(bits >= 1 && bits <= 32)) throw new Error(`AIFF sample size ${bits} is not supported`);
  const size = Math.ceil(bits / 8);
  const scale = 1 / 2 ** (size * 8 - 1);
  if (compression === 'raw ' && size === 1) return { size, read: (at) => (view.getUint8(at) - 128) * scale };
  const read = {
    1: (at) => view.getInt8(at),
    2: (at) => view.getInt16(at, littleEndian),
    3: (at) => (littleEndian
      ? (view.getInt8(at + 2) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at)
      : (view.getInt8(at) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at + 2)),
    4: (at) => view.getInt32(at, littleEndian),
  }[size];
  return { size, read: (at) => read(at) * scale };
}

// Reads an AIFF or AIFF-C file: {sampleRate, channels: Float32Array[]}. Throws on files it cannot read.
export function readAiff(bytes) {
  if (!isAiff(bytes)) throw new Error('not an AIFF file');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const isAifc = fourCC(view, 8) === 'AIFC';
  let format = null;
  let sound = null;
  for (let at = 12; at + 8 <= view.byteLength;) {
    const id = fourCC(view, at);
    const size = view.getUint32(at + 4);
    const body = at + 8;
    if (id === 'COMM' && size >= 18 && body + 18 <= view.byteLength) {
      format = {
        channels: view.getInt16(body),
        frames: view.getUint32(body + 2),
        bits: view.getInt16(body + 6),
        rate: extendedFloat(view, body + 8),
        compression: isAifc && size >= 22 && body + 22 <= view.byteLength ? fourCC(view, body + 18) : 'NONE',
      };
    } else if (id === 'SSND' && body + 8 <= view.byteLength) {
      const offset = view.getUint32(body);
      sound = { start: body + 8 + offset, end: Math.min(view.byteLength, body + size) };
    }
    at = body + size + (size & 1);
  }
  if (!format) throw new Error('the AIFF file has no format chunk');
  if (!(format.channels >= 1)) throw new Error('the AIFF file has no channels');
  if (!(format.rate >= 1 && format.rate <= 1e6)) throw new Error('the AIFF file has no usable sample rate');
  const { size, read } = sampleReader(view, format.compression, format.bits);
  const frameBytes = size * format.channels;
  const available = sound ? Math.max(0, Math.floor((sound.end - sound.start) / frameBytes)) : 0;
  const frames = Math.min(format.frames, available);
  const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
  for (let i = 0, at = sound ? sound.start : 0; i < frames; ++i) {
    for (let c = 0; c < format.channels; ++c, at += size) channels[c][i] = read(at);
  }
  return { sampleRate: format.rate, channels };
}

// A WAV file (32-bit float, interleaved) of planar channels.
export function floatWav(sampleRate, channels) {
  const count = channels.length;
  const frames = count ? channels[0].length : 0;
  const bytes = new ArrayBuffer(44 + frames * count * 4);
  const view = new DataView(bytes);
  const text = (at, value) => { for (let i = 0; i < 4; ++i) view.setUint8(at + i, value.charCodeAt(i)); };
  text(0, 'RIFF');
  view.setUint32(4, 36 + frames * count * 4, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 3, true);
  view.setUint16(22, count, true);
  view.setUint32(24, Math.round(sampleRate), true);
  view.setUint32(28, Math.round(sampleRate) * count * 4, true);
  view.setUint16(32, count * 4, true);
  view.setUint16(34, 32, true);
  text(36, 'data');
  view.setUint32(40, frames * count * 4, true);
  const samples = new Float32Array(bytes, 44);
  for (let c = 0; c < count; ++c) {
    const data = channels[c];
    for (let i = 0, at = c; i < frames; ++i, at += count) samples[at] = data[i];
  }
  return new Uint8Array(bytes);
}

// Every function of this file, for building the sound worker's source.
export const AIFF_FUNCTIONS = [fourCC, extendedFloat, isAiff, sampleReader, readAiff, floatWav];
