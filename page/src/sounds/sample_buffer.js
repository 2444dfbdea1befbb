// The page's audio buffer: planar 32-bit float channels at one sample rate, with the same
// reading interface as the browser's AudioBuffer (sampleRate, length, numberOfChannels,
// getChannelData), so drawing, trimming and sending work on either.

export class SampleBuffer {
  // channels: Float32Array per channel, all of one length (at least one channel).
  constructor(sampleRate, channels) {
    this.sampleRate = sampleRate;
    this.channels = channels;
  }

  static empty(sampleRate, channelCount, length) {
    return new SampleBuffer(sampleRate, Array.from({ length: Math.max(1, channelCount) }, () => new Float32Array(length)));
  }

  // A copy of any AudioBuffer-like object.
  static copyOf(audio) {
    const channels = [];
    for (let c = 0; c < audio.numberOfChannels; ++c) channels.push(new Float32Array(audio.getChannelData(c)));
    return new SampleBuffer(audio.sampleRate, channels);
  }

  get length() {
    return this.channels[0].length;
  }

  get numberOfChannels() {
    return this.channels.length;
  }

  get duration() {
    return this.sampleRate > 0 ? this.length / this.sampleRate : 0;
  }

  getChannelData(channel) {
    return this.channels[channel];
  }
}
