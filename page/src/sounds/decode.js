// Decoding audio files at the host's sample rate. WAV and AIFF files are read, and resampled to
// that rate, in the sound worker. Everything else (MP3, FLAC, Ogg, M4A, WAV codecs the worker does
// not read) goes to the browser's decoder in a one-frame offline context, which resamples to the
// context's rate.
import { hostInfo } from '../bridge/host_info.js';
import { SampleBuffer } from './sample_buffer.js';
import { MAX_SOUND_SECONDS, TOO_LONG } from './sound_length.js';
import { decodeOffThread, prepareOffThread } from './sound_worker.js';

// The rate imported audio is decoded at: the host's, within what an audio context accepts.
export function decodeRate() {
  const rate = Number(hostInfo.rate);
  return rate >= 3000 && rate <= 768000 ? rate : 48000;
}

// Decoded channels are copied in runs of this many frames, each in a task of its own.
const COPY_FRAMES = 1 << 20;

// Lets other work run between long steps on the main thread (a message to itself: a new task
// without a timer's delay).
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

// bytes: a Blob (a File), which the worker reads; base64 text of a file, which the worker decodes;
// an ArrayBuffer, which is handed over (it moves to the worker); or a typed array, which is left
// untouched. Resolves to a SampleBuffer; rejects with the decoder's error for a file it cannot
// read.
// A sound over 10 minutes is refused (TOO_LONG): a file's from its header, before it is read.
export async function decodeAudio(bytes, { trim = false, normalise = false } = {}) {
  const own = ArrayBuffer.isView(bytes) ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength).slice().buffer : bytes;
  const rate = decodeRate();
  const read = await decodeOffThread(own, rate, { trim, normalise });
  if (read.channels) return new SampleBuffer(rate, read.channels);
  const context = new OfflineAudioContext(1, 1, rate);
  const audio = await context.decodeAudioData(read.bytes);
  if (audio.duration > MAX_SOUND_SECONDS) throw new Error(TOO_LONG);
  // copies of the channels, which can move to the worker that trims and normalises them
  const channels = [];
  for (let c = 0; c < audio.numberOfChannels; ++c) {
    const data = new Float32Array(audio.length);
    for (let from = 0; from < audio.length; from += COPY_FRAMES) {
      await nextTask();
      audio.copyFromChannel(data.subarray(from, Math.min(audio.length, from + COPY_FRAMES)), c, from);
    }
    channels.push(data);
  }
  return new SampleBuffer(audio.sampleRate, await prepareOffThread(channels, audio.sampleRate, { trim, normalise }));
}
