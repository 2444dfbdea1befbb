// The engine settings text of a patch: parameter lines, the play value lines, source and
// transition lines.
import { PARAMETERS, valueOf } from './definitions.js';
import { PLAY_LINE_ORDER, playValueOf } from './play_values.js';
import { deepCopy, normalisePatch } from './normalise.js';
import { transitionTables } from './curves.js';
import { lengthOf } from './durations.js';

// Shortest text that reads back to the same double; non-finite values are written "0".
export function numberText(value) {
  return Number.isFinite(value) ? String(value) : '0';
}

function numberOr(value, fallback) {
  const number = Number(value);
  return Number.isNaN(number) ? fallback : number;
}

const clampUnit = (value) => Math.min(1, Math.max(0, value));

function parameterLine(definition, patch) {
  const value = valueOf(patch, definition.key);
  const number = typeof value === 'boolean' ? (value ? 1 : 0) : numberOr(value, 0);
  return `param ${definition.key} ${numberText(number)}`;
}

// "voices 8", "bendRange 2", "mpe 0", "glide 0": written always, a missing value as its default.
function playLine(key, value) {
  return `${key} ${typeof value === 'boolean' ? (value ? 1 : 0) : numberText(value)}`;
}

function sourceLine(source) {
  const start = clampUnit(numberOr(source.start, 0));
  const end = clampUnit(source.end === undefined ? 1 : Number(source.end));
  const loop = source.loop === false ? 0 : 1;
  const gain = 10 ** (numberOr(source.gain, 0) / 20);
  const pitch = numberOr(source.pitch, 0);
  return `source ${numberText(start)} ${numberText(end)} ${loop} ${numberText(gain)} ${numberText(pitch)}`;
}

function transitionLine(transition, table) {
  const values = Array.from(table, (value) => numberText(value)).join(' ');
  return `transition ${numberText(lengthOf(transition))} ${numberText(numberOr(transition.type, 0))} ${values}`;
}

export function settingsText(patch) {
  const lines = PARAMETERS.map((definition) => parameterLine(definition, patch || {}));
  const copy = deepCopy(patch) || {};
  const { sources, transitions } = normalisePatch(copy);
  for (const key of PLAY_LINE_ORDER) lines.push(playLine(key, playValueOf(copy, key)));
  for (const source of sources) lines.push(sourceLine(source));
  const tables = transitionTables(copy, transitions);
  transitions.forEach((transition, k) => lines.push(transitionLine(transition, tables[k])));
  return lines.join('\n');
}
