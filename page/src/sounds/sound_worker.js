// Decoding, trimming and normalising off the main thread: one worker, built from self-contained
// functions (the WAV and AIFF readers, the resampler, prepareChannels), takes a file's bytes or a
// sound's channels (their buffers transferred, not copied) and hands the result back the same way.
// Where no worker can be made or it does not answer its first message, the same work runs on the main
// thread.
import { AIFF_FUNCTIONS, isAiff, readAiff, floatWav } from './aiff.js';
import { resampleChannels } from './resample.js';
import { HEAD_BYTES, MAX_SOUND_SECONDS, TOO_LONG, headerSeconds, refuseTooLong } from './sound_length.js';
import { prepareChannels, PREPARE_SETTINGS } from './trim_normalise.js';
import { readWav } from './wav.js';

let ready = null;
let nextId = 1;
const waiting = new Map();

// bytes: an ArrayBuffer of an audio file; rate: the rate to decode at. Returns {channels} at that
// rate for a WAV or AIFF file this side reads (resampled when the file has another rate), else
// {bytes} for the browser's decoder: the file itself, or an AIFF file it cannot take on rewritten
// as a float WAV (the decoder gives its error for it). A WAV file at a rate outside 1 to 768 kHz
// also goes to the decoder, which reads it or gives its error. Throws the AIFF reader's errors.
// Uses only the readers and the resampler, so the worker runs it too.
function decodeFile(bytes, rate) {
  const source = new Uint8Array(bytes);
  const usable = (fileRate) => Math.round(fileRate) >= 1000 && Math.round(fileRate) <= 768000;
  if (isAiff(source)) {
    const { sampleRate, channels } = readAiff(source);
    if (channels[0].length > 0 && usable(sampleRate)) return { channels: resampleChannels(channels, sampleRate, rate) };
    return { bytes: floatWav(sampleRate, channels).buffer };
  }
  const wav = readWav(source);
  return wav && usable(wav.sampleRate) ? { channels: resampleChannels(wav.channels, wav.sampleRate, rate) } : { bytes };
}

// The bytes of base64 text, as an ArrayBuffer.
function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

function workerSource() {
  return [...AIFF_FUNCTIONS, readWav, resampleChannels].map((f) => f.toString()).join('\n')
    + `\nconst decode = ${decodeFile.toString()};\n`
    + `const secondsOf = ${headerSeconds.toString()};\n`
    + 'const refuseTooLong = async (file) => {\n'
    + `  const seconds = secondsOf(new Uint8Array(await file.slice(0, ${HEAD_BYTES}).arrayBuffer()), file.size);\n`
    + `  if (seconds !== null && seconds > ${MAX_SOUND_SECONDS}) throw new Error(${JSON.stringify(TOO_LONG)});\n`
    + '};\n'
    + `const prepare = ${prepareChannels.toString()};\n`
    + `const fromBase64 = ${fromBase64.toString()};\n`
    + 'const buffers = (channels) => channels.map((data) => data.buffer);\n'
    + 'onmessage = async (event) => {\n'
    + '  const { id, file, text, bytes, rate, channels, sampleRate, options } = event.data;\n'
    + '  if (!channels && !bytes && !file && !text) { postMessage({ id }); return; }\n'
    + '  try {\n'
    + '    if (bytes || file || text) {\n'
    + '      if (file) await refuseTooLong(file);\n'
    + '      const decoded = decode(bytes || (file ? await file.arrayBuffer() : fromBase64(text)), rate);\n'
    + '      if (decoded.bytes) { postMessage({ id, bytes: decoded.bytes }, [decoded.bytes]); return; }\n'
    + '      const result = prepare(decoded.channels, rate, options);\n'
    + '      postMessage({ id, channels: result }, buffers(result));\n'
    + '    } else {\n'
    + '      const result = prepare(channels, sampleRate, options);\n'
    + '      postMessage({ id, channels: result }, buffers(result));\n'
    + '    }\n'
    + '  } catch (error) {\n'
    + '    postMessage({ id, error: String((error && error.message) || error) });\n'
    + '  }\n'
    + '};\n';
}

// Resolves to the worker once it has answered a first empty message, or to null.
function startWorker() {
  return new Promise((resolve) => {
    let worker;
    try {
      const address = URL.createObjectURL(new Blob([workerSource()], { type: 'text/javascript' }));
      worker = new Worker(address);
      URL.revokeObjectURL(address);
    } catch (error) {
      console.warn('Tolvane: no worker for sound preparation, it runs on the page', error);
      resolve(null);
      return;
    }
    worker.onerror = () => {
      for (const [, done] of waiting) done({ error: 'the sound worker stopped' });
      waiting.clear();
      resolve(null);
    };
    worker.onmessage = (event) => {
      const done = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (done) done(event.data);
    };
    const id = nextId++;
    waiting.set(id, () => resolve(worker));
    worker.postMessage({ id });
  });
}

// Sends one message with its buffers moved to the worker; resolves to the reply, or null when
// there is no worker.
async function ask(message, transfer) {
  if (!ready) ready = startWorker();
  const worker = await ready;
  if (!worker) return null;
  const reply = await new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    worker.postMessage({ ...message, id }, transfer);
  });
  if (reply.error) throw new Error(reply.error);
  return reply;
}

// source: an audio file as a Blob (the worker reads it, so its bytes never pass through the page),
// as base64 text (the worker decodes it) or as an ArrayBuffer, the caller's to give away (it moves
// to the worker). Resolves to {channels} decoded at rate (resampled where the file has another),
// trimmed and normalised as asked, or to {bytes} for the browser's decoder (the file's own bytes,
// handed over, or an AIFF file rewritten as a float WAV). Rejects with the AIFF reader's error for
// an AIFF file it cannot read, with TOO_LONG for a file over 10 minutes (known from its header,
// before the file is read), or with the error of reading the Blob.
export async function decodeOffThread(source, rate, { trim = false, normalise = false } = {}) {
  const options = { ...PREPARE_SETTINGS, trim, normalise };
  const isBuffer = source instanceof ArrayBuffer;
  const isText = typeof source === 'string';
  const message = isBuffer ? { bytes: source } : isText ? { text: source } : { file: source };
  const reply = await ask({ ...message, rate, options }, isBuffer ? [source] : []);
  if (reply) return reply.channels ? { channels: reply.channels } : { bytes: reply.bytes };
  if (!isBuffer && !isText) await refuseTooLong(source);
  const bytes = isBuffer ? source : isText ? fromBase64(source) : await source.arrayBuffer();
  const decoded = decodeFile(bytes, rate);
  return decoded.channels ? { channels: prepareChannels(decoded.channels, rate, options) } : decoded;
}

// channels: Float32Array per channel, the caller's to give away (they are moved to the worker).
// Resolves to the prepared channels (trim and normalise as asked).
export async function prepareOffThread(channels, sampleRate, { trim = false, normalise = false } = {}) {
  const options = { ...PREPARE_SETTINGS, trim, normalise };
  if (!trim && !normalise) return channels;
  const reply = await ask({ channels, sampleRate, options }, channels.map((data) => data.buffer));
  return reply ? reply.channels : prepareChannels(channels, sampleRate, options);
}
