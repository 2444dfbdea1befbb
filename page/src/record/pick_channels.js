// Which channels of a take become the sound: one input alone, or both unless one is nearly silent.
import { SampleBuffer } from '../sounds/sample_buffer.js';

// Below this share of the other channel's peak a channel counts as silent.
export const SILENT_SHARE = 0.01;

function peakOf(data) {
  let peak = 0;
  for (let i = 0; i < data.length; ++i) {
    const magnitude = Math.abs(data[i]);
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}

function channelAlone(buffer, channel) {
  return new SampleBuffer(buffer.sampleRate, [new Float32Array(buffer.getChannelData(channel))]);
}

// choice: "1", "2" or "stereo". A one-channel take comes back unchanged.
export function pickChannels(buffer, choice) {
  if (buffer.numberOfChannels < 2) return buffer;
  if (choice === '1') return channelAlone(buffer, 0);
  if (choice === '2') return channelAlone(buffer, 1);
  const p0 = peakOf(buffer.getChannelData(0));
  const p1 = peakOf(buffer.getChannelData(1));
  if (p1 >= p0 * SILENT_SHARE && p0 >= p1 * SILENT_SHARE) return buffer;
  return channelAlone(buffer, p1 > p0 ? 1 : 0);
}
