// Trimming and normalising off the main thread: one worker, built from the self-contained
// prepareChannels, takes the channels (their buffers transferred, not copied) and hands the result
// back the same way. Where no worker can be made or it does not answer its first message, the
// same work runs on the main thread.
import { prepareChannels, PREPARE_SETTINGS } from './trim_normalise.js';

let ready = null;
let nextId = 1;
const waiting = new Map();

function workerSource() {
  return `const prepare = ${prepareChannels.toString()};\n`
    + 'onmessage = (event) => {\n'
    + '  const { id, channels, sampleRate, options } = event.data;\n'
    + '  if (!channels) { postMessage({ id }); return; }\n'
    + '  try {\n'
    + '    const result = prepare(channels, sampleRate, options);\n'
    + '    postMessage({ id, channels: result }, result.map((data) => data.buffer));\n'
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

// channels: Float32Array per channel, the caller's to give away (they are moved to the worker).
// Resolves to the prepared channels (trim and normalise as asked).
export async function prepareOffThread(channels, sampleRate, { trim = false, normalise = false } = {}) {
  const options = { ...PREPARE_SETTINGS, trim, normalise };
  if (!trim && !normalise) return channels;
  if (!ready) ready = startWorker();
  const worker = await ready;
  if (!worker) return prepareChannels(channels, sampleRate, options);
  const reply = await new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    worker.postMessage({ id, channels, sampleRate, options }, channels.map((data) => data.buffer));
  });
  if (reply.error) throw new Error(reply.error);
  return reply.channels;
}
