// The sound worker's WAV reading against the browser's own decoder, in Chromium: for each layout
// the worker either gives exactly the samples decodeAudioData gives, or hands the file to it; at
// another rate it resamples the file itself, to samples close to those decodeAudioData gives.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './harness.mjs';

const entry = `
import { decodeAudio } from '../../src/sounds/decode.js';
import { decodeOffThread } from '../../src/sounds/sound_worker.js';
import { hostInfo } from '../../src/bridge/host_info.js';
import { prepareChannels, PREPARE_SETTINGS } from '../../src/sounds/trim_normalise.js';

// The sound worker also reports the length of each channel it has just sent: 0 when the channel
// was moved to the page rather than copied.
window.__left = [];
const NativeBlob = Blob;
window.Blob = class extends NativeBlob {
  constructor(parts, options) {
    const spy = 'const post = self.postMessage.bind(self);\\n'
      + 'self.postMessage = (m, t) => { post(m, t); if (m && m.channels) post({ id: -1, left: m.channels.map((d) => d.length) }); };\\n';
    super(options && options.type === 'text/javascript' ? [spy, ...parts] : parts, options);
  }
};
const NativeWorker = Worker;
window.Worker = class extends NativeWorker {
  constructor(...args) {
    super(...args);
    this.addEventListener('message', (event) => { if (event.data.id === -1) window.__left.push(event.data.left); });
  }
};

const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
const browserDecode = async (bytes, rate) => {
  try {
    const audio = await new OfflineAudioContext(1, 1, rate).decodeAudioData(bytes.slice().buffer);
    return { channels: Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c)) };
  } catch (error) {
    return { error: error.message };
  }
};
// The first difference between two lists of channels, or null.
const difference = (mine, theirs) => {
  if (mine.length !== theirs.length) return \`\${mine.length} channels, the browser's decoder gives \${theirs.length}\`;
  for (let c = 0; c < mine.length; ++c) {
    if (mine[c].length !== theirs[c].length) return \`channel \${c}: \${mine[c].length} frames, the browser's decoder gives \${theirs[c].length}\`;
    for (let i = 0; i < mine[c].length; ++i) {
      if (!Object.is(mine[c][i], theirs[c][i])) return \`channel \${c} frame \${i}: \${mine[c][i]}, the browser's decoder gives \${theirs[c][i]}\`;
    }
  }
  return null;
};

// Where the file is read (worker or browser), and how decodeAudio's result (samples or error)
// differs from decodeAudioData's on the same bytes (null: it does not).
// How an import's sound (trimmed and normalised) differs from the one made on the page from
// decodeAudioData's samples, as before the worker read files (null: it does not).
window.comparePrepared = async (base64, rate) => {
  hostInfo.rate = rate;
  const bytes = fromBase64(base64);
  const theirs = await browserDecode(bytes, rate);
  const options = { ...PREPARE_SETTINGS, trim: true, normalise: true };
  const before = prepareChannels(theirs.channels.map((data) => data.slice()), rate, options);
  const buffer = await decodeAudio(bytes, { trim: true, normalise: true });
  const mine = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
  return { frames: [theirs.channels[0].length, mine[0].length], result: difference(mine, before) };
};

// How far the worker's resampled samples (through decodeOffThread and decodeAudio) lie from those
// the browser's decoder resamples, at most, over the frames away from the ends.
window.compareResampled = async (base64, rate, ends) => {
  hostInfo.rate = rate;
  const bytes = fromBase64(base64);
  const theirs = await browserDecode(bytes, rate);
  const read = await decodeOffThread(bytes.slice().buffer, rate);
  const buffer = await decodeAudio(bytes);
  const mine = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
  let largest = 0;
  for (let c = 0; c < mine.length; ++c) {
    for (let i = ends; i < mine[c].length - ends; ++i) largest = Math.max(largest, Math.abs(mine[c][i] - theirs.channels[c][i]));
  }
  return { reader: read.channels ? 'worker' : 'browser', rate: buffer.sampleRate, channels: [mine.length, theirs.channels.length],
    frames: [mine[0].length, theirs.channels[0].length], largest, same: difference(read.channels || [], mine) };
};

// twin: another file (base64) for the browser's decoder, for layouts it does not read.
// asFile: the worker gets the file as a File, which it reads itself.
window.compare = async (base64, rate, twin, asFile) => {
  hostInfo.rate = rate;
  const bytes = fromBase64(base64);
  const theirs = await browserDecode(twin ? fromBase64(twin) : bytes, rate);
  const read = await decodeOffThread(asFile ? new File([bytes], 'Sound.wav') : bytes.slice().buffer, rate);
  let mine;
  try {
    const buffer = await decodeAudio(bytes);
    mine = { channels: Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c)), rate: buffer.sampleRate };
  } catch (error) {
    mine = { error: error.message };
  }
  let result;
  if (theirs.error || mine.error) result = mine.error === theirs.error ? null : \`error "\${mine.error}", the browser's decoder: "\${theirs.error}"\`;
  else result = mine.rate !== rate ? \`rate \${mine.rate}\` : difference(mine.channels, theirs.channels);
  return { reader: read.channels ? 'worker' : 'browser', result, frames: theirs.channels ? theirs.channels[0].length : 0,
    workerSame: read.channels && theirs.channels ? difference(read.channels, theirs.channels) : null };
};`;

// A WAV file. format: 1 PCM, 3 float; extensible wraps it in WAVE_FORMAT_EXTENSIBLE; bits is the
// container size. before: chunks [id, size] placed ahead of fmt (odd sizes get their pad byte).
// dataExtra: added to the data chunk's stated size. cut: bytes dropped from the end. quiet: silent
// frames at each end. tone: a sine of this frequency (Hz) at 0.7 instead of random values.
function wav({ format = 1, channels = 2, rate = 48000, bits = 16, frames = 300, extensible = false, validBits = bits,
  before = [], after = [], dataExtra = 0, cut = 0, fmtSize = extensible ? 40 : 16, blockAlign, dataFirst = false, quiet = 0, tone = 0 }) {
  const width = bits / 8;
  const align = blockAlign ?? channels * width;
  const samples = Buffer.alloc(frames * channels * width);
  let seed = 7;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  for (let i = 0; i < frames * channels; ++i) {
    // the extremes first, then values over the whole range
    const frame = Math.floor(i / channels);
    const silent = frame < quiet || frame >= frames - quiet;
    let unit = silent ? 0 : i === 0 ? -1 : i === 1 ? 1 : i === 2 ? 0 : (random() * 2 - 1) * 0.7;
    if (tone) unit = 0.7 * Math.sin(2 * Math.PI * tone * frame / rate + (i % channels));
    const at = i * width;
    if (format === 3) {
      if (bits === 32) samples.writeFloatLE(unit * 1.25, at); else samples.writeDoubleLE(unit * 1.25, at);
    } else if (bits === 8) {
      samples.writeUInt8(Math.min(255, Math.floor((unit + 1) * 128)), at);
    } else {
      const top = 2 ** (bits - 1);
      let value = Math.max(-top, Math.min(top - 1, Math.floor(unit * top)));
      if (validBits < bits) value = Math.floor(value / 2 ** (bits - validBits)) * 2 ** (bits - validBits);
      samples.writeIntLE(value, at, width);
    }
  }
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body, Buffer.alloc(body.length & 1)]);
  };
  const fmt = Buffer.alloc(fmtSize);
  fmt.writeUInt16LE(extensible ? 0xfffe : format, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * align, 8);
  fmt.writeUInt16LE(align, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensible) {
    fmt.writeUInt16LE(22, 16);
    fmt.writeUInt16LE(validBits, 18);
    fmt.writeUInt32LE(channels === 2 ? 3 : 0, 20);
    fmt.writeUInt16LE(format, 24);
    Buffer.from([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71]).copy(fmt, 26);
  }
  const data = chunk('data', samples);
  data.writeUInt32LE(Math.min(0xffffffff, samples.length + dataExtra), 4);
  const extra = (list) => list.map(([id, size]) => chunk(id, Buffer.alloc(size, 0x61)));
  const body = dataFirst ? [data, chunk('fmt ', fmt)] : [...extra(before), chunk('fmt ', fmt), data, ...extra(after)];
  const file = Buffer.concat([Buffer.from('RIFF\0\0\0\0WAVE', 'latin1'), ...body]);
  file.writeUInt32LE(file.length - 8, 4);
  return file.subarray(0, file.length - cut);
}

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  const bundle = await build({ stdin: { contents: entry, resolveDir: fileURLToPath(new URL('.', import.meta.url)), loader: 'js' },
    bundle: true, write: false, format: 'iife' });
  page = await browser.newPage();
  await page.setContent('<!doctype html><html><body></body></html>');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
});
after(async () => { await browser.close(); });

const compare = (file, rate = 48000, twin = null, asFile = false) => page.evaluate(([text, r, t, f]) => window.compare(text, r, t, f),
  [file.toString('base64'), rate, twin && twin.toString('base64'), asFile]);

describe('WAV files at the decoding rate are read in the worker, with the browser decoder\'s samples', () => {
  const cases = [
    ['PCM 8-bit mono', { bits: 8, channels: 1 }],
    ['PCM 16-bit stereo', { bits: 16 }],
    ['PCM 16-bit stereo, handed over as a File', { bits: 16 }, true],
    ['PCM 24-bit stereo', { bits: 24 }],
    ['PCM 32-bit mono', { bits: 32, channels: 1 }],
    ['float 32-bit stereo, samples beyond ±1', { format: 3, bits: 32 }],
    ['extensible PCM 16-bit, 3 channels', { extensible: true, bits: 16, channels: 3 }],
    ['extensible PCM 32-bit', { extensible: true, bits: 32 }],
    ['extensible float 32-bit, 6 channels', { extensible: true, format: 3, bits: 32, channels: 6 }],
    ['a format chunk of 18 bytes', { fmtSize: 18 }],
    ['odd-sized chunks with their pad byte before and after', { before: [['LIST', 7], ['junk', 1]], after: [['cue ', 3]] }],
    ['a data chunk stated longer than the file', { dataExtra: 4000 }],
    ['a data chunk stated as 4 GiB', { dataExtra: 0xffffffff }],
    ['a file cut in the middle of a frame', { bits: 24, cut: 4 }],
  ];
  for (const [name, options, asFile] of cases) {
    test(name, async () => {
      const { reader, result, workerSame, frames } = await compare(wav(options), 48000, null, asFile);
      assert.equal(reader, 'worker');
      assert.equal(result, null);
      assert.equal(workerSame, null);
      assert.ok(frames > 200, `${frames} frames`);
    });
  }

  test('an import is trimmed and normalised as before', async () => {
    const { frames: [length, trimmed], result } = await page.evaluate((text) => window.comparePrepared(text, 48000),
      wav({ bits: 24, frames: 20000, quiet: 4000 }).toString('base64'));
    assert.equal(result, null);
    assert.ok(trimmed < length - 4000, `${length} frames trimmed to ${trimmed}`);
  });

  test('the worker moves the samples to the page', async () => {
    await page.evaluate(() => { window.__left.length = 0; });
    await compare(wav({ channels: 3 }));
    assert.deepEqual(await page.evaluate(() => window.__left), [[0, 0, 0], [0, 0, 0]], 'decodeOffThread, then decodeAudio');
  });

  // Layouts the browser's decoder refuses ("Unable to decode audio data") are read too: their
  // samples are those it gives for the same values in a layout it reads.
  const refused = [
    ['float 64-bit stereo, as float 32-bit', { format: 3, bits: 64 }, { format: 3, bits: 32 }],
    ['extensible PCM, 24 bits in 32-bit containers, as 32-bit', { extensible: true, bits: 32, validBits: 24 }, { bits: 32, validBits: 24 }],
  ];
  for (const [name, options, twin] of refused) {
    test(name, async () => {
      const { reader, result, workerSame, frames } = await compare(wav(options), 48000, wav(twin));
      assert.deepEqual([reader, result, workerSame], ['worker', null, null]);
      assert.ok(frames > 200, `${frames} frames`);
    });
  }
});

describe('WAV files at another rate are resampled in the worker, close to what the browser\'s decoder gives', () => {
  const cases = [
    // name, file, decoding rate
    ['44.1 kHz 16-bit stereo at 48 kHz', { rate: 44100 }, 48000],
    ['48 kHz 24-bit stereo at 44.1 kHz', { bits: 24 }, 44100],
    ['22.05 kHz 16-bit mono at 48 kHz', { rate: 22050, channels: 1 }, 48000],
    ['96 kHz float stereo at 44.1 kHz', { rate: 96000, format: 3, bits: 32 }, 44100],
    ['11025 Hz 16-bit mono at 48 kHz', { rate: 11025, channels: 1 }, 48000],
    ['37.8 kHz 16-bit stereo at 44.1 kHz', { rate: 37800 }, 44100],
  ];
  for (const [name, options, rate] of cases) {
    test(name, async () => {
      const file = wav({ frames: Math.round((options.rate || 48000) / 10), tone: 1000, ...options });
      const result = await page.evaluate(([text, r]) => window.compareResampled(text, r, 200), [file.toString('base64'), rate]);
      const { reader, frames, channels, largest, same } = result;
      assert.equal(reader, 'worker');
      assert.equal(result.rate, rate);
      assert.equal(channels[0], channels[1]);
      assert.equal(frames[0], frames[1], 'as many frames as the browser\'s decoder gives');
      assert.equal(same, null, 'decodeOffThread and decodeAudio give the same samples');
      assert.ok(largest < 5e-4, `${largest} from the browser's decoder's samples`);
    });
  }
});

describe('other WAV files go to the browser\'s decoder, which reads them or gives its error', () => {
  const cases = [
    // name, file, decoding rate
    ['A-law samples', wav({ format: 6, bits: 8 }), 48000],
    ['the data chunk ahead of the format chunk', wav({ dataFirst: true }), 48000],
    ['a block size that does not match the format', wav({ blockAlign: 6 }), 48000],
    ['no data chunk', wav({ frames: 300 }).subarray(0, 12 + 24), 48000],
    ['an empty data chunk', wav({ frames: 0 }), 48000],
    ['no channels', wav({ channels: 0, frames: 10 }), 48000],
    ['a format chunk cut short', wav({}).subarray(0, 12 + 14), 48000],
  ];
  for (const [name, file, rate] of cases) {
    test(name, async () => {
      const { reader, result } = await compare(file, rate);
      assert.equal(reader, 'browser');
      assert.equal(result, null);
    });
  }
});
