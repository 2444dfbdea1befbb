// The resampler, judged by numbers: a tone keeps its frequency, level and timing at the new rate,
// a tone above the new Nyquist frequency is removed, a constant stays constant, and the length is
// the input's duration at the new rate.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { resampleChannels } from '../src/sounds/resample.js';

const tone = (rate, frequency, seconds, level = 0.5, phase = 0) =>
  Float32Array.from({ length: Math.round(rate * seconds) }, (_, i) => level * Math.sin(2 * Math.PI * frequency * i / rate + phase));

// Least-squares fit of level * sin(2 pi f t + phase) to the samples away from both ends (where the
// silence assumed outside the input shows): the level, the phase and the rest's RMS relative to the
// level, in dB.
function fit(samples, rate, frequency, skipSeconds = 0.02) {
  const skip = Math.ceil(rate * skipSeconds);
  let ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (let i = skip; i < samples.length - skip; ++i) {
    const s = Math.sin(2 * Math.PI * frequency * i / rate);
    const c = Math.cos(2 * Math.PI * frequency * i / rate);
    ss += s * s; cc += c * c; sc += s * c; ys += samples[i] * s; yc += samples[i] * c;
  }
  const det = ss * cc - sc * sc;
  const a = (ys * cc - yc * sc) / det;
  const b = (yc * ss - ys * sc) / det;
  let rest = 0;
  for (let i = skip; i < samples.length - skip; ++i) {
    const e = samples[i] - a * Math.sin(2 * Math.PI * frequency * i / rate) - b * Math.cos(2 * Math.PI * frequency * i / rate);
    rest += e * e;
  }
  const level = Math.hypot(a, b);
  return { level, phase: Math.atan2(b, a), restDb: 20 * Math.log10(Math.sqrt(rest / (samples.length - 2 * skip)) / level) };
}

const rmsDb = (samples, rate, reference, skipSeconds = 0.02) => {
  const skip = Math.ceil(rate * skipSeconds);
  let sum = 0;
  for (let i = skip; i < samples.length - skip; ++i) sum += samples[i] * samples[i];
  return 20 * Math.log10(Math.sqrt(sum / (samples.length - 2 * skip)) / reference);
};

describe('resampling', () => {
  // from, to, tone (Hz): common rates both ways, whole-number ratios, odd ratios, and a ratio
  // without a small common factor (44.1 kHz against 44099 Hz)
  const tones = [
    [44100, 48000, 1000], [44100, 48000, 19000], [48000, 44100, 19000], [22050, 48000, 9000],
    [96000, 44100, 15000], [8000, 48000, 3000], [48000, 8000, 3500], [11025, 48000, 440],
    [37800, 44100, 5000], [48000, 96000, 20000], [44099, 48000, 1000], [48000, 44099, 12345],
  ];
  for (const [from, to, frequency] of tones) {
    for (const simd of [true, false]) {
      test(`${from} Hz to ${to} Hz: a ${frequency} Hz tone keeps its level and timing (${simd ? 'SIMD' : 'script'})`, () => {
        const input = tone(from, frequency, 0.25, 0.5, 0.3);
        const [out] = resampleChannels([input], from, to, { simd });
        assert.equal(out.length, Math.round(input.length * to / from));
        const { level, phase, restDb } = fit(out, to, frequency);
        assert.ok(Math.abs(level - 0.5) < 1e-5, `level ${level}`);
        assert.ok(Math.abs(phase - 0.3) < 1e-4, `phase ${phase}: output frame n is not the input at n * from / to`);
        assert.ok(restDb < -95, `what is not the tone: ${restDb.toFixed(1)} dB`);
      });
    }
  }

  // from, to, tone (Hz) above the lower rate's Nyquist frequency
  const removed = [[96000, 44100, 30000], [96000, 44100, 22200], [48000, 44100, 22500], [48000, 8000, 4200], [44099, 22050, 12000]];
  for (const [from, to, frequency] of removed) {
    test(`${from} Hz to ${to} Hz: a ${frequency} Hz tone does not fold back into the band`, () => {
      const [out] = resampleChannels([tone(from, frequency, 0.25)], from, to);
      const level = rmsDb(out, to, 0.5 / Math.SQRT2);
      assert.ok(level < -95, `${level.toFixed(1)} dB left`);
    });
  }

  test('a constant stays the same constant away from the ends, in every channel', () => {
    for (const [from, to] of [[44100, 48000], [48000, 44100], [8000, 44100], [44099, 48000]]) {
      const input = [new Float32Array(4000).fill(0.25), new Float32Array(4000).fill(-0.75)];
      const out = resampleChannels(input, from, to);
      for (const [c, value] of [[0, 0.25], [1, -0.75]]) {
        for (let i = 500; i < out[c].length - 500; ++i) {
          assert.ok(Math.abs(out[c][i] - value) < 1e-6, `${from} to ${to}, channel ${c}, frame ${i}: ${out[c][i]}`);
        }
      }
    }
  });

  test('channels do not leak into one another', () => {
    const [left, right] = resampleChannels([tone(44100, 1000, 0.1), new Float32Array(4410)], 44100, 48000);
    assert.ok(fit(left, 48000, 1000).restDb < -95);
    assert.ok(right.every((value) => value === 0));
  });

  test('lengths are the input\'s duration at the new rate, rounded; short and empty inputs', () => {
    // frames, from, to
    const cases = [[0, 44100, 48000], [1, 44100, 48000], [1, 48000, 8000], [2, 48000, 8000], [3, 8000, 44100],
      [441, 44100, 48000], [100000, 48000, 44100], [12345, 37800, 48000], [777, 11025, 96000], [1000, 48000, 48000]];
    for (const [frames, from, to] of cases) {
      const input = [new Float32Array(frames).fill(0.5), new Float32Array(frames)];
      const out = resampleChannels(input, from, to);
      assert.equal(out.length, 2);
      assert.equal(out[0].length, Math.round(frames * to / from), `${frames} frames from ${from} Hz to ${to} Hz`);
      assert.ok(out[0].every(Number.isFinite) && out[0].every((value) => Math.abs(value) <= 0.6));
    }
    const same = [new Float32Array(10)];
    assert.equal(resampleChannels(same, 48000, 48000), same, 'at the same rate the channels are returned as they are');
    assert.deepEqual(resampleChannels([], 44100, 48000), []);
    assert.throws(() => resampleChannels(same, 0, 48000), /cannot resample/);
  });
});
