// Sound handling without a browser: trimming and normalising, loop names, AIFF reading, the
// float WAV the decoder is handed, and buffers assembled from fetched parts.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { SampleBuffer } from '../src/sounds/sample_buffer.js';
import { trimSilence, normalise } from '../src/sounds/trim_normalise.js';
import { isLoopName, tempoOfName, stemOf } from '../src/sounds/loop_names.js';
import { isAiff, readAiff, floatWav } from '../src/sounds/aiff.js';
import { bufferFromParts } from '../src/sounds/native_fetch.js';
import { MAX_SOUND_SECONDS, headerSeconds } from '../src/sounds/sound_length.js';

const close = (actual, expected, tolerance = 1e-6) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${actual} is not within ${tolerance} of ${expected}`);

// Silence, then a run of the given level, then silence (frames at 48 kHz).
function burst(before, length, after, level = 0.5, channels = 1) {
  const data = () => {
    const samples = new Float32Array(before + length + after);
    samples.fill(level, before, before + length);
    return samples;
  };
  return new SampleBuffer(48000, Array.from({ length: channels }, data));
}

describe('trim silence', () => {
  test('keeps 5 ms before the first and 5 ms + 20 ms after the last loud sample, and fades the tail', () => {
    const trimmed = trimSilence(burst(24000, 48000, 24000));
    // first 24000, last 71999: from 23760 up to 71999 + 240 + 960
    assert.equal(trimmed.length, 73199 - 23760);
    const data = trimmed.getChannelData(0);
    assert.equal(data[239], 0);
    assert.equal(data[240], 0.5);
    assert.equal(data[trimmed.length - 1], 0);
  });

  test('the last 20 ms fade out to a silent last frame', () => {
    const trimmed = trimSilence(burst(24000, 48000, 0));
    assert.equal(trimmed.length, 72000 - 23760);
    const data = trimmed.getChannelData(0);
    assert.equal(data[trimmed.length - 1], 0);
    close(data[trimmed.length - 2], 0.5 / 960);
    close(data[trimmed.length - 960], 0.5 * (959 / 960));
    assert.equal(data[trimmed.length - 961], 0.5);
  });

  test('the loudest channel decides; the margins are cut at the buffer ends', () => {
    const buffer = burst(100, 1000, 100, 0.001, 2);
    buffer.getChannelData(1)[50] = 0.02;
    buffer.getChannelData(0)[1150] = -0.015;
    const trimmed = trimSilence(buffer);
    assert.equal(trimmed.length, 1200, 'from 0 (50 - 240 is below 0) to the end (1150 + 1200 is past it)');
    assert.equal(trimmed.numberOfChannels, 2);
  });

  test('a buffer without a sample at the threshold stays the same object', () => {
    const quiet = burst(10, 100, 10, 0.0149);
    assert.equal(trimSilence(quiet), quiet);
  });
});

describe('normalise', () => {
  test('scales every channel so that the peak is 0.89', () => {
    const buffer = burst(0, 10, 0, 0.25, 2);
    buffer.getChannelData(1)[3] = -0.5;
    normalise(buffer);
    close(buffer.getChannelData(1)[3], -0.89);
    close(buffer.getChannelData(0)[0], 0.445);
  });

  test('pure silence and a peak under 0.0001 stay as they are', () => {
    for (const level of [0, 0.00009]) {
      const buffer = burst(0, 10, 0, level);
      normalise(buffer);
      assert.equal(buffer.getChannelData(0)[0], Math.fround(level));
    }
  });
});

describe('loop names', () => {
  const cases = [
    // name without extension, loop?
    ['Drum Loop 120', true],
    ['Kick one-shot 120', false],
    ['Kick oneshot 120', false],
    ['kick_one_shot_128bpm', false],
    ['Voice', false],
    ['Funky Groove', true],
    ['Big Beat', true],
    ['Beatbox', false],
    ['bass (128BPM)', true],
    ['pad 140bpm', true],
    ['take 59', false],
    ['take 201', false],
    ['track 1999', false],
    ['Kick 120 one shot', false],
    ['amen.break.174', true],
  ];
  for (const [name, loop] of cases) {
    test(`"${name}" ${loop ? 'is' : 'is not'} a loop`, () => assert.equal(isLoopName(name), loop));
  }

  test('the tempo is the first two- or three-digit word from 60 to 200', () => {
    assert.equal(tempoOfName('take 45 then 90 then 120'), 90);
    assert.equal(tempoOfName('x_200BPM'), 200);
    assert.equal(tempoOfName('no tempo'), null);
  });

  test('the stem drops only the last extension', () => {
    assert.deepEqual(['a.b.wav', 'plain', '.hidden', 'Drum Loop 120.WAV'].map(stemOf), ['a.b', 'plain', '.hidden', 'Drum Loop 120']);
  });
});

// An AIFF or AIFF-C file with the given sample bytes (already encoded).
function aiffFile({ aifc = false, compression = 'NONE', channels, frames, bits, rate, sampleBytes, extra = [] }) {
  const comm = Buffer.alloc(aifc ? 24 : 18);
  comm.writeInt16BE(channels, 0);
  comm.writeUInt32BE(frames, 2);
  comm.writeInt16BE(bits, 6);
  // 80-bit extended rate: exponent and a 64-bit mantissa with the integer bit set.
  const exponent = Math.floor(Math.log2(rate));
  comm.writeUInt16BE(16383 + exponent, 8);
  comm.writeBigUInt64BE(BigInt(rate) << BigInt(63 - exponent), 10);
  if (aifc) {
    comm.write(compression, 18, 'latin1');
    comm.writeUInt8(0, 22);
  }
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    head.writeUInt32BE(body.length, 4);
    return Buffer.concat([head, body, Buffer.alloc(body.length & 1)]);
  };
  const ssnd = Buffer.concat([Buffer.alloc(8), sampleBytes]);
  const body = Buffer.concat([Buffer.from(aifc ? 'AIFC' : 'AIFF', 'latin1'), ...extra, chunk('COMM', comm), chunk('SSND', ssnd)]);
  const form = Buffer.alloc(8);
  form.write('FORM', 0, 'latin1');
  form.writeUInt32BE(body.length, 4);
  return new Uint8Array(Buffer.concat([form, body]));
}

describe('AIFF', () => {
  const encodings = [
    // label, options, writer of one sample, expected value read back
    ['16-bit big-endian', { bits: 16 }, (b, v, at) => b.writeInt16BE(v * 32768, at), 2],
    ['24-bit big-endian', { bits: 24 }, (b, v, at) => b.writeIntBE(v * 8388608, at, 3), 3],
    ['8-bit', { bits: 8 }, (b, v, at) => b.writeInt8(v * 128, at), 1],
    ['AIFF-C sowt', { bits: 16, aifc: true, compression: 'sowt' }, (b, v, at) => b.writeInt16LE(v * 32768, at), 2],
    ['AIFF-C fl32', { bits: 32, aifc: true, compression: 'fl32' }, (b, v, at) => b.writeFloatBE(v, at), 4],
    ['AIFF-C FL64', { bits: 64, aifc: true, compression: 'FL64' }, (b, v, at) => b.writeDoubleBE(v, at), 8],
  ];
  const values = [[0.5, -0.25], [-1, 0.75], [0, 0.125]];
  for (const [label, options, write, size] of encodings) {
    test(`${label}: interleaved stereo frames come back planar at the file's rate`, () => {
      const sampleBytes = Buffer.alloc(values.length * 2 * size);
      values.flat().forEach((v, i) => write(sampleBytes, v, i * size));
      const file = aiffFile({ channels: 2, frames: values.length, rate: 44100, sampleBytes, ...options,
        extra: [Buffer.from('NAME\u0000\u0000\u0000\u0003abc\u0000', 'latin1')] });
      assert.ok(isAiff(file));
      const { sampleRate, channels } = readAiff(file);
      assert.equal(sampleRate, 44100);
      assert.deepEqual(Array.from(channels[0]), values.map(([l]) => l));
      assert.deepEqual(Array.from(channels[1]), values.map(([, r]) => r));
    });
  }

  test('a frame count beyond the sound data is cut to the frames present', () => {
    const file = aiffFile({ channels: 1, frames: 100, bits: 16, rate: 22050, sampleBytes: Buffer.alloc(6) });
    assert.equal(readAiff(file).channels[0].length, 3);
  });

  test('compressed AIFF-C and files that are not AIFF are refused with a message', () => {
    const compressed = aiffFile({ aifc: true, compression: 'ima4', channels: 1, frames: 1, bits: 16, rate: 8000, sampleBytes: Buffer.alloc(34) });
    assert.throws(() => readAiff(compressed), /compression "ima4" is not supported/);
    assert.equal(isAiff(new Uint8Array(Buffer.from('RIFF....WAVEfmt '))), false);
    assert.throws(() => readAiff(new Uint8Array(4)), /not an AIFF file/);
  });

  test('the float WAV holds the channels interleaved behind a 44-byte header', () => {
    const wav = Buffer.from(floatWav(44100, [new Float32Array([0.5, -1]), new Float32Array([0.25, 1])]));
    assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
    assert.equal(wav.readUInt16LE(20), 3);
    assert.equal(wav.readUInt16LE(22), 2);
    assert.equal(wav.readUInt32LE(24), 44100);
    assert.equal(wav.readUInt32LE(40), 16);
    assert.deepEqual([0, 1, 2, 3].map((i) => wav.readFloatLE(44 + 4 * i)), [0.5, 0.25, -1, 1]);
  });
});

describe('buffers from fetched parts', () => {
  const floats = (...values) => new Uint8Array(new Float32Array(values).buffer);

  test('channels follow one another; parts may split a float', () => {
    const bytes = floats(1, 2, 3, -1, -2, -3);
    const buffer = bufferFromParts({ rate: 44100, channels: 2, frames: 3 }, [bytes.subarray(0, 5), bytes.subarray(5)]);
    assert.equal(buffer.sampleRate, 44100);
    assert.deepEqual(Array.from(buffer.getChannelData(0)), [1, 2, 3]);
    assert.deepEqual(Array.from(buffer.getChannelData(1)), [-1, -2, -3]);
  });

  test('missing samples stay zero, stray bytes are dropped, zero frames give one silent frame', () => {
    const short = bufferFromParts({ rate: 48000, channels: 2, frames: 2 }, [floats(1, 2, 3), new Uint8Array(3)]);
    assert.deepEqual(Array.from(short.getChannelData(1)), [3, 0]);
    const empty = bufferFromParts({ rate: 48000, channels: 1, frames: 0 }, []);
    assert.equal(empty.length, 1);
    assert.equal(empty.getChannelData(0)[0], 0);
  });
});

describe('sound length from the header', () => {
  // a WAV header: fmt chunk, then a data chunk of `dataBytes`
  const wavHead = (rate, channels, bits, dataBytes) => {
    const bytes = new Uint8Array(44);
    const view = new DataView(bytes.buffer);
    const text = (at, value) => [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF'); text(8, 'WAVE'); text(12, 'fmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, channels, true);
    view.setUint32(24, rate, true);
    view.setUint16(32, channels * bits / 8, true);
    view.setUint16(34, bits, true);
    text(36, 'data');
    view.setUint32(40, dataBytes, true);
    return bytes;
  };
  for (const [name, head, size, seconds] of [
    ['ten minutes of 16-bit stereo at 48 kHz', wavHead(48000, 2, 16, 600 * 48000 * 4), 44 + 600 * 48000 * 4, 600],
    ['a frame more', wavHead(48000, 2, 16, (600 * 48000 + 1) * 4), 44 + (600 * 48000 + 1) * 4, 600 + 1 / 48000],
    ['a data chunk longer than the file counts as far as the file goes', wavHead(8000, 1, 8, 0xffffffff), 44 + 8000, 1],
    ['not audio', new TextEncoder().encode('hello, this is no sound file'), 28, null],
    ['fewer bytes than a header', new Uint8Array(8), 8, null],
  ]) {
    test(name, () => assert.equal(headerSeconds(head, size), seconds));
  }
  test('an AIFF file counts its frames', () => {
    const bytes = new Uint8Array(54);
    const view = new DataView(bytes.buffer);
    const text = (at, value) => [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'FORM'); text(8, 'AIFF'); text(12, 'COMM');
    view.setUint32(16, 18);
    view.setInt16(20, 1);
    view.setUint32(22, 44100 * 601);
    view.setInt16(26, 16);
    view.setUint16(28, 16398);  // 44100 as an 80-bit float: 2^15 * 1.3458...
    view.setUint32(30, 0xac440000);
    assert.equal(headerSeconds(bytes, 54), 601);
    assert.ok(headerSeconds(bytes, 54) > MAX_SOUND_SECONDS);
  });
});
