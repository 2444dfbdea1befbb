// The preset lists: the factory presets the page carries (from the shared preset file, with every
// parameter the file leaves out at its default), the categories, and the user presets kept in
// window storage.
/* global __FACTORY_PRESETS__ */
import { PARAMETERS, deepCopy, isRecord, normalisePatch } from '../model/index.js';
import { windowStorage } from '../bridge/window_storage.js';

export const USER_PRESETS_KEY = 'pellaryTolvanePresets';
export const MINE = 'mine';
export const MINE_LABEL = 'My presets';
export const CATEGORIES = Object.freeze([
  ['voice', 'Voice'], ['spectral', 'Spectral'], ['rhythmic', 'Rhythmic'], ['textures', 'Textures'], ['fx', 'FX'],
]);
const BUILT_IN_PREFIX = 'sound-preset-';

const EMBEDDED = typeof __FACTORY_PRESETS__ === 'object' && Array.isArray(__FACTORY_PRESETS__) ? __FACTORY_PRESETS__ : [];

// A factory patch as it loads: the parameters it does not name keep their defaults.
export function withParameterDefaults(patch) {
  const full = Object.fromEntries(PARAMETERS.map((definition) => [definition.key, definition.value]));
  return { ...full, ...deepCopy(patch) };
}

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

// The factory presets from a preset list ([{name, category, tag, patch}]).
export function factoryPresetsOf(list) {
  return deepFreeze(list.map(({ name, category, tag, patch }) => ({ name, category, tag, patch: withParameterDefaults(patch) })));
}

export const FACTORY_PRESETS = factoryPresetsOf(EMBEDDED);

export function isFactoryPreset(preset) {
  return FACTORY_PRESETS.includes(preset);
}

export function categoryLabel(key) {
  if (key === MINE) return MINE_LABEL;
  const entry = CATEGORIES.find(([categoryKey]) => categoryKey === key);
  return entry ? entry[1] : key;
}

function isPresetRecord(value) {
  return isRecord(value) && typeof value.name === 'string' && isRecord(value.patch);
}

// The user presets in the order saved; a missing or unreadable entry counts as an empty list.
export function readUserPresets() {
  try {
    const list = JSON.parse(windowStorage.getItem(USER_PRESETS_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter(isPresetRecord) : [];
  } catch (error) {
    return [];
  }
}

export function writeUserPresets(list) {
  windowStorage.setItem(USER_PRESETS_KEY, JSON.stringify(list));
}

// The factory presets followed by the user presets: the list ◀ ▶ step through.
export function allPresets() {
  return [...FACTORY_PRESETS, ...readUserPresets()];
}

export function isOwnSound(sample) {
  return Boolean(sample && sample.id) && !String(sample.id).startsWith(BUILT_IN_PREFIX);
}

// The distinct own sound ids of a patch (read from a normalised copy), in source order.
export function ownSoundIds(patch) {
  const { sources } = normalisePatch(deepCopy(patch) || {});
  return [...new Set(sources.filter((source) => isOwnSound(source.sample)).map((source) => String(source.sample.id)))];
}
