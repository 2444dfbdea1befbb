// Silence trimming and peak normalising of imported sounds. The work itself is one function over
// plain channel arrays that refers to nothing outside itself, so that a worker can run it too
// (see sound_worker.js).
import { SampleBuffer } from './sample_buffer.js';

export const TRIM_THRESHOLD = 0.015;
export const TRIM_MARGIN_SECONDS = 0.005;
export const TAIL_SECONDS = 0.02;
export const NORMALISE_PEAK = 0.89;
export const SILENCE_FLOOR = 0.0001;

export const PREPARE_SETTINGS = Object.freeze({ threshold: TRIM_THRESHOLD, margin: TRIM_MARGIN_SECONDS,
  tail: TAIL_SECONDS, peak: NORMALISE_PEAK, floor: SILENCE_FLOOR });

// channels: Float32Array per channel, one length. With trim: cuts the silence before the first and
// after the last sample over the threshold, keeps a short margin and tail and fades the tail out
// (channels without any sound stay as they are). With normalise: scales in place so that the
// loudest sample reaches the peak (nearly silent channels stay as they are). Returns the channels
// (new arrays when trimmed). Self-contained: it must not use anything from outside its body.
export function prepareChannels(channels, sampleRate, { trim, normalise, threshold, margin, tail: tailSeconds, peak, floor }) {
  let result = channels;
  if (trim) {
    const length = channels[0].length;
    let first = length;
    let last = -1;
    for (const data of channels) {
      for (let i = 0; i < first; ++i) {
        if (Math.abs(data[i]) >= threshold) { first = i; break; }
      }
      for (let i = length - 1; i > last; --i) {
        if (Math.abs(data[i]) >= threshold) { last = i; break; }
      }
    }
    if (last >= 0) {
      const pad = Math.round(margin * sampleRate);
      const tail = Math.round(tailSeconds * sampleRate);
      const from = Math.max(0, first - pad);
      const to = Math.max(from + 1, Math.min(length, last + pad + tail));
      const newLength = to - from;
      const fade = Math.min(tail, newLength);
      result = channels.map((channel) => {
        const data = channel.slice(from, to);
        for (let j = 0; j < fade; ++j) data[newLength - 1 - j] *= j / fade;
        return data;
      });
    }
  }
  if (normalise) {
    let loudest = 0;
    for (const data of result) {
      for (let i = 0; i < data.length; ++i) {
        const magnitude = Math.abs(data[i]);
        if (magnitude > loudest) loudest = magnitude;
      }
    }
    if (loudest >= floor) {
      const gain = peak / loudest;
      for (const data of result) {
        for (let i = 0; i < data.length; ++i) data[i] *= gain;
      }
    }
  }
  return result;
}

const channelsOf = (buffer) => Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));

// The trimmed buffer (a new one), or the same buffer when it holds no sound.
export function trimSilence(buffer) {
  const channels = channelsOf(buffer);
  const trimmed = prepareChannels(channels, buffer.sampleRate, { ...PREPARE_SETTINGS, trim: true, normalise: false });
  return trimmed === channels ? buffer : new SampleBuffer(buffer.sampleRate, trimmed);
}

// Scales every channel in place so that the loudest sample reaches the peak; a nearly silent
// buffer stays as it is. Returns the buffer.
export function normalise(buffer, peak = NORMALISE_PEAK) {
  prepareChannels(channelsOf(buffer), buffer.sampleRate, { ...PREPARE_SETTINGS, peak, trim: false, normalise: true });
  return buffer;
}
