// The handoff list Nimbrel's sounds arrive in: parsing, the sound references, ages, and the two
// ways the sounds become sources.
import { decodeText } from '../bridge/codec.js';
import { defaultSource, isRecord, normalisePatch, MAX_SOURCES } from '../model/index.js';

// Lines of entry id, tab, base64 JSON. Unreadable lines and entries without sounds are dropped.
export function parseHandoffs(text) {
  const entries = [];
  for (const line of String(text).split('\n')) {
    const tab = line.indexOf('\t');
    if (!line.trim() || tab <= 0) continue;
    const id = line.slice(0, tab);
    let entry;
    try {
      entry = JSON.parse(decodeText(line.slice(tab + 1).trim()));
    } catch (error) {
      continue;
    }
    if (!isRecord(entry) || !Array.isArray(entry.sounds) || entry.sounds.length === 0) continue;
    entries.push({ ...entry, id });
  }
  return entries;
}

// The sound references of an entry: {id "handoff-<entry>-<k>", name}.
export function referencesOf(entry) {
  return entry.sounds.map((sound, i) => ({
    id: `handoff-${entry.id}-${i + 1}`,
    name: isRecord(sound) && typeof sound.name === 'string' && sound.name ? sound.name : `Sound ${i + 1}`,
  }));
}

export function entryTitle(entry) {
  for (const key of ['name', 'from']) {
    if (typeof entry[key] === 'string' && entry[key]) return entry[key];
  }
  return 'Nimbrel';
}

// The entry's time: its own field, else the time stamp its id ends in.
export function entryTime(entry) {
  const time = Number(entry.time);
  if (Number.isFinite(time) && entry.time !== null && entry.time !== '') return time;
  const digits = /(\d+)$/.exec(entry.id || '');
  return digits ? Number(digits[1]) : NaN;
}

// Nearest integer, halves to the even neighbour (so 30 s is "just now" and 90 min is "2 h").
export function nearest(value) {
  const floor = Math.floor(value);
  const rest = value - floor;
  if (rest > 0.5) return floor + 1;
  if (rest < 0.5) return floor;
  return floor % 2 === 0 ? floor : floor + 1;
}

export function ageText(time, now) {
  const minutes = Math.max(0, nearest((now - time) / 60000));
  if (!(minutes >= 1)) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = nearest(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  const days = nearest(hours / 24);
  return `${days} ${days === 1 ? 'day' : 'days'} ago`;
}

// The references become sources A, B, … (new ones appended as needed); the other sources stay.
export function setAsFirstSources(patch, references) {
  const { sources } = normalisePatch(patch);
  references.slice(0, MAX_SOURCES).forEach((reference, r) => {
    while (sources.length <= r) sources.push(defaultSource());
    const fields = isRecord(sources[r]) ? sources[r] : {};
    sources[r] = { ...defaultSource(), ...fields, sample: { ...reference }, start: 0, end: 1 };
  });
  normalisePatch(patch);
  return patch;
}
