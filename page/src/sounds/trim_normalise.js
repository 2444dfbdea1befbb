// Silence trimming and peak normalising of imported sounds.
import { SampleBuffer } from './sample_buffer.js';

export const TRIM_THRESHOLD = 0.015;
export const TRIM_MARGIN_SECONDS = 0.005;
export const TAIL_SECONDS = 0.02;
export const NORMALISE_PEAK = 0.89;
export const SILENCE_FLOOR = 0.0001;

// Cuts the silence before the first and after the last sound over the threshold, keeps a short
// margin and tail and fades the tail out. A buffer without any sound comes back unchanged.
export function trimSilence(buffer) {
  const length = buffer.length;
  let first = length;
  let last = -1;
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < first; ++i) {
      if (Math.abs(data[i]) >= TRIM_THRESHOLD) { first = i; break; }
    }
    for (let i = length - 1; i > last; --i) {
      if (Math.abs(data[i]) >= TRIM_THRESHOLD) { last = i; break; }
    }
  }
  if (last < 0) return buffer;
  const pad = Math.round(TRIM_MARGIN_SECONDS * buffer.sampleRate);
  const tail = Math.round(TAIL_SECONDS * buffer.sampleRate);
  const from = Math.max(0, first - pad);
  const to = Math.max(from + 1, Math.min(length, last + pad + tail));
  const newLength = to - from;
  const fade = Math.min(tail, newLength);
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c).slice(from, to);
    for (let j = 0; j < fade; ++j) data[newLength - 1 - j] *= j / fade;
    channels.push(data);
  }
  return new SampleBuffer(buffer.sampleRate, channels);
}

// Scales every channel in place so that the loudest sample reaches the peak; a nearly silent
// buffer stays as it is. Returns the buffer.
export function normalise(buffer, peak = NORMALISE_PEAK) {
  let loudest = 0;
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; ++i) {
      const magnitude = Math.abs(data[i]);
      if (magnitude > loudest) loudest = magnitude;
    }
  }
  if (loudest < SILENCE_FLOOR) return buffer;
  const gain = peak / loudest;
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; ++i) data[i] *= gain;
  }
  return buffer;
}
