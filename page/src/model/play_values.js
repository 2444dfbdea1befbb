// The four patch values of how the instrument is played: voices, bend range, MPE and glide. They
// are no host parameters: they travel in the patch and in the settings text only. Normalising
// clamps a value the patch holds; a patch without one reads as its default.

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const millisecondText = (value) => `${value < 10 ? value.toFixed(1) : Math.round(value)} ms`;

// Each reading takes any JSON value (Number() as the page reads numbers) to the value it stands for.
const readings = {
  voices: (number) => (Number.isNaN(number) ? 1 : Math.floor(clamp(number, 1, 16) + 0.5)),
  bendRange: (number) => (Number.isNaN(number) ? 2 : clamp(number, 0, 24)),
  mpe: (number) => number !== 0 && !Number.isNaN(number),
  glide: (number) => (Number.isNaN(number) ? 0 : clamp(number, 0, 2000)),
};

export const PLAY_VALUES = Object.freeze([
  { key: 'voices', label: 'Voices', value: 1, min: 1, max: 16, step: 1, section: 'Play',
    format: (value) => (Number(value) <= 1 ? 'Mono' : String(value)) },
  { key: 'glide', label: 'Glide', value: 0, min: 0, max: 2000, unit: 'ms', log: true, floor: 10, section: 'Play',
    format: (value) => (Number(value) > 0 ? millisecondText(Number(value)) : 'Off') },
  { key: 'bendRange', label: 'Bend range', value: 2, min: 0, max: 24, step: 1, unit: 'st', section: 'Play',
    format: (value) => `±${value} st` },
  { key: 'mpe', label: 'MPE', value: false, toggle: true, section: 'Play' },
].map((definition) => Object.freeze(definition)));

// The order of the settings text lines.
export const PLAY_LINE_ORDER = Object.freeze(['voices', 'bendRange', 'mpe', 'glide']);

export const PLAY_VALUE_KEYS = new Map(PLAY_VALUES.map((definition) => [definition.key, definition]));

// What a stored value stands for: clamped, a whole number of voices, MPE as a boolean; the
// default for a value that is not there.
export function playValueOf(patch, key) {
  const value = patch ? patch[key] : undefined;
  if (value === undefined) return PLAY_VALUE_KEYS.get(key).value;
  return readings[key](Number(value));
}

// In place: every play value the patch holds becomes what it stands for.
export function clampPlayValues(patch) {
  for (const key of PLAY_LINE_ORDER) {
    if (patch[key] !== undefined) patch[key] = playValueOf(patch, key);
  }
}
