// Reading WAV files with plain samples (PCM 8/16/24/32-bit, IEEE float 32/64, also as
// WAVE_FORMAT_EXTENSIBLE) into planar float channels, with the same values the browser's decoder
// gives. Self-contained, so that the sound worker can run it (see sound_worker.js).

// bytes: a Uint8Array of the file. Returns {sampleRate, channels: Float32Array[]}, or null for
// anything this reader does not take on (not a RIFF WAVE file, another codec, a broken header, no
// whole frame): such files go to the browser's decoder, which reads them or gives its own error.
// A data chunk longer than the file is cut to the whole frames the file holds.
export function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const size = view.byteLength;
  const tag = (at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  if (size < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;

  // the tail every WAVE_FORMAT_EXTENSIBLE sub-format GUID shares after its two-byte format code
  const GUID_TAIL = [0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71];
  let format = null;
  let data = null;
  for (let at = 12; at + 8 <= size && !data;) {
    const id = tag(at);
    const length = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ' && !format) {
      if (length < 16 || body + 16 > size) return null;
      format = {
        code: view.getUint16(body, true),
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        blockAlign: view.getUint16(body + 12, true),
        bits: view.getUint16(body + 14, true),
      };
      if (format.code === 0xfffe) {
        if (length < 40 || body + 40 > size) return null;
        for (let i = 0; i < GUID_TAIL.length; ++i) {
          if (view.getUint8(body + 26 + i) !== GUID_TAIL[i]) return null;
        }
        format.code = view.getUint16(body + 24, true);
      }
    } else if (id === 'data') {
      data = { start: body, end: Math.min(size, body + length) };
    }
    at = body + length + (length & 1);
  }
  if (!format || !data) return null;

  const { code, channels: count, rate, blockAlign, bits } = format;
  const pcm = code === 1 && [8, 16, 24, 32].includes(bits);
  const float = code === 3 && (bits === 32 || bits === 64);
  const width = bits / 8;
  if (!(pcm || float) || count < 1 || count > 32 || rate < 1 || blockAlign !== count * width) return null;
  const frames = Math.floor((data.end - data.start) / blockAlign);
  if (frames < 1) return null;

  // Fixed-point samples scale as the browser scales them: 8 and 16 bits by the full range below
  // zero and, above it, times the single-precision reciprocal of the largest value; 24 and 32 bits
  // (read as 32-bit values) by 2^31.
  let read;
  if (float) {
    read = bits === 32 ? (at) => view.getFloat32(at, true) : (at) => view.getFloat64(at, true);
  } else if (bits === 8) {
    const up = Math.fround(1 / 127);
    read = (at) => { const v = view.getUint8(at) - 128; return v < 0 ? v / 128 : v * up; };
  } else if (bits === 16) {
    const up = Math.fround(1 / 32767);
    read = (at) => { const v = view.getInt16(at, true); return v < 0 ? v / 32768 : v * up; };
  } else if (bits === 24) {
    read = (at) => ((view.getInt8(at + 2) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at)) / 8388608;
  } else {
    read = (at) => Math.fround(view.getInt32(at, true)) / 2147483648;
  }
  const channels = Array.from({ length: count }, () => new Float32Array(frames));
  for (let c = 0; c < count; ++c) {
    const out = channels[c];
    for (let i = 0, at = data.start + c * width; i < frames; ++i, at += blockAlign) out[i] = read(at);
  }
  return { sampleRate: rate, channels };
}
