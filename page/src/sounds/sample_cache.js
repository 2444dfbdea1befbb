// The sample cache: every sound id is loaded once per page life, from the decoded store (imports,
// takes, built-in sounds), from a built-in file, or from the native side; a failed load is
// remembered as nothing.
import { builtInSoundText } from './built_in_sounds.js';
import { decodeAudio } from './decode.js';
import { fetchFromNative } from './native_fetch.js';
import { afterFirstFrame } from '../bridge/first_frame.js';

const loads = new Map();
const settled = new Map();
const decoded = new Map();

// Keeps a sound the page produced itself (a buffer or a promise of one) under its id.
export function storeDecoded(id, buffer) {
  decoded.set(String(id), Promise.resolve(buffer));
}

function loadOnce(sample) {
  const id = String(sample.id);
  if (decoded.has(id)) return decoded.get(id);
  const file = builtInSoundText(sample.file);
  if (file) {
    const promise = decodeAudio(file, { trim: true, normalise: true });
    decoded.set(id, promise);
    return promise;
  }
  return fetchFromNative(id);
}

// sample: {id, file?, name}. Resolves to the buffer, or to null when the sound is not to be had.
export function loadSound(sample) {
  if (!sample || !sample.id) return Promise.resolve(null);
  const id = String(sample.id);
  if (!loads.has(id)) {
    const load = afterFirstFrame()
      .then(() => loadOnce(sample))
      .then((buffer) => buffer || null, () => null)
      .then((buffer) => {
        if (!buffer) console.warn('Tolvane: a sound did not load');
        settled.set(id, buffer);
        return buffer;
      });
    loads.set(id, load);
  }
  return loads.get(id);
}

// The buffer when it has already loaded, else null (and the load starts).
export function soundNow(sample) {
  if (!sample || !sample.id) return null;
  const id = String(sample.id);
  if (settled.has(id)) return settled.get(id);
  loadSound(sample);
  return null;
}
