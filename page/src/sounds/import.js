// Importing audio files (file chooser and drops), and placing an imported sound into a source.
import { defaultSource, normalisePatch, MAX_SOURCES } from '../model/index.js';
import { patchChanged } from '../bridge/parameter_sync.js';
import { hooks, pageState } from '../page_state.js';
import { decodeAudio } from './decode.js';
import { isLoopName, stemOf } from './loop_names.js';
import { storeDecoded } from './sample_cache.js';

export const ACCEPTED_TYPES = 'audio/*,.wav,.mp3,.ogg,.flac,.aif,.aiff,.m4a';
const ACCEPTED_ENDINGS = /\.(wav|mp3|ogg|flac|aif|aiff|m4a)$/i;

export function isAudioFile(file) {
  return Boolean(file) && (String(file.type || '').startsWith('audio/') || ACCEPTED_ENDINGS.test(String(file.name || '')));
}

// The first accepted audio file a drag carries, or null.
export function firstAudioFile(dataTransfer) {
  const files = dataTransfer && dataTransfer.files ? Array.from(dataTransfer.files) : [];
  return files.find(isAudioFile) || null;
}

export function dragCarriesFiles(dataTransfer) {
  return Boolean(dataTransfer) && Array.from(dataTransfer.types || []).includes('Files');
}

export function newSoundId() {
  let random = '';
  for (let i = 0; i < 6; ++i) random += Math.floor(Math.random() * 36).toString(36);
  return `file-${Date.now().toString(36)}-${random}`;
}

// Decodes a file at the host rate (trimmed unless its name says loop, always normalised) and
// keeps it in the decoded store. Resolves to {id, name}, or null after a toast.
export async function importFile(file) {
  const name = stemOf(file.name || 'Sound');
  try {
    // the file itself goes to the decoder, which reads it off the main thread where it can
    const buffer = await decodeAudio(file, { trim: !isLoopName(name), normalise: true });
    const id = newSoundId();
    storeDecoded(id, buffer);
    return { id, name };
  } catch (error) {
    hooks.notify(`Could not read that audio: ${error && error.message ? error.message : String(error)}`);
    return null;
  }
}

// Opens the file chooser; the first chosen file is imported and handed to done({id, name}).
export function pickFile(done) {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = ACCEPTED_TYPES;
  input.addEventListener('change', async () => {
    const file = input.files && input.files[0];
    if (!file) return;
    const reference = await importFile(file);
    if (reference) done(reference);
  });
  input.click();
}

// The source takes the sound, its region reset to the whole sound.
export function withSound(source, reference) {
  return { ...defaultSource(), ...source, sample: { id: reference.id, name: reference.name || 'Sound' }, start: 0, end: 1 };
}

// Puts a sound into the first source without one, or into a new source; false when all eight are full.
export function placeSound(reference) {
  const record = pageState.record;
  const { sources } = normalisePatch(record.patch);
  let index = sources.findIndex((source) => !source.sample || !source.sample.id);
  if (index < 0) {
    if (sources.length >= MAX_SOURCES) {
      hooks.notify(`All ${sources.length} sources have a sound: drop it on the card to replace`);
      return false;
    }
    sources.push(defaultSource());
    normalisePatch(record.patch);
    index = sources.length - 1;
  }
  sources[index] = withSound(sources[index], reference);
  record.edited = true;
  hooks.render();
  patchChanged();
  return true;
}

async function windowDrop(event) {
  event.preventDefault();
  const file = firstAudioFile(event.dataTransfer);
  if (!file) {
    const types = Array.from((event.dataTransfer && event.dataTransfer.types) || []);
    hooks.notify(`No audio file came with this drag (it carried: ${types.length ? types.join(', ') : 'nothing'}).`);
    return;
  }
  const reference = await importFile(file);
  if (reference) placeSound(reference);
}

// Every drag is accepted over the whole window; a drop that no card took places the sound.
export function installWindowDrops() {
  addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  addEventListener('drop', (event) => {
    if (event.defaultPrevented) return;
    windowDrop(event);
  });
}
