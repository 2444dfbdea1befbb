// Decoding audio files at the host's sample rate: the browser's decoder in a one-frame offline
// context resamples to the context's rate; AIFF is read here and handed to it as a float WAV.
import { hostInfo } from '../bridge/host_info.js';
import { isAiff, readAiff, floatWav } from './aiff.js';
import { SampleBuffer } from './sample_buffer.js';
import { trimSilence, normalise as normaliseBuffer } from './trim_normalise.js';

// The rate imported audio is decoded at: the host's, within what an audio context accepts.
export function decodeRate() {
  const rate = Number(hostInfo.rate);
  return rate >= 3000 && rate <= 768000 ? rate : 48000;
}

// bytes: ArrayBuffer or typed array (left untouched). Resolves to a SampleBuffer; rejects with
// the decoder's error for a file it cannot read.
export async function decodeAudio(bytes, { trim = false, normalise = false } = {}) {
  const source = bytes instanceof ArrayBuffer ? new Uint8Array(bytes)
    : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let readable;
  if (isAiff(source)) {
    const { sampleRate, channels } = readAiff(source);
    readable = floatWav(sampleRate, channels).buffer;
  } else {
    readable = source.slice().buffer;
  }
  const context = new OfflineAudioContext(1, 1, decodeRate());
  const audio = await context.decodeAudioData(readable);
  const channels = [];
  for (let c = 0; c < audio.numberOfChannels; ++c) channels.push(audio.getChannelData(c));
  let buffer = new SampleBuffer(audio.sampleRate, channels);
  if (trim) buffer = trimSilence(buffer);
  if (normalise) normaliseBuffer(buffer);
  return buffer;
}
