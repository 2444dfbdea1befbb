// The ten parameters in native index order, their two value codings and the share mapping
// used by knobs and drags. The patch's play values (voices, glide, bend range, MPE) share the
// definition form, so that the kit builds their controls, but they are no host parameters.
import { PLAY_VALUE_KEYS, playValueOf } from './play_values.js';

const percentOneDecimal = (value) => `${(value * 100).toFixed(1)}%`;

export const PARAMETERS = Object.freeze([
  { key: 'morph', label: 'Morph', value: 0, min: 0, max: 1, unit: '%', section: 'Morph', format: percentOneDecimal },
  { key: 'sync', label: 'Timing', value: 1, options: [[1, 'Sync to song'], [0, 'Free']], section: 'Morph' },
  { key: 'playMode', label: 'Play', value: 0, options: [[0, 'Loop'], [1, 'Ping-pong'], [2, 'Once']], section: 'Morph' },
  { key: 'lengthUnit', label: 'Length in', value: 0, options: [[0, 'Bars'], [1, 'Seconds']], section: 'Morph' },
  { key: 'keysTranspose', label: 'Keys transpose', value: true, toggle: true, section: 'Morph' },
  { key: 'attack', label: 'Attack', value: 5, min: 1, max: 2000, unit: 'ms', log: true, section: 'Amp' },
  { key: 'release', label: 'Release', value: 250, min: 5, max: 4000, unit: 'ms', log: true, section: 'Amp' },
  { key: 'mix', label: 'Mix', value: 1, min: 0, max: 1, unit: '%', section: 'Output' },
  { key: 'width', label: 'Width', value: 1, min: 0, max: 2, unit: '%', section: 'Output' },
  { key: 'outputLevel', label: 'Output', value: 0, min: -24, max: 6, unit: 'dB', step: 0.5, section: 'Output' },
].map((definition) => Object.freeze(definition)));

export const PARAMETER_INDEX = new Map(PARAMETERS.map((definition, index) => [definition.key, index]));

// A parameter's definition, or a play value's.
export function definitionOf(key) {
  const index = PARAMETER_INDEX.get(key);
  return index === undefined ? PLAY_VALUE_KEYS.get(key) : PARAMETERS[index];
}

export function isListParameter(definition) {
  return Array.isArray(definition.options);
}

// The stored value of a parameter, or its default when the patch lacks the key; a play value
// as it reads (clamped).
export function valueOf(patch, key) {
  if (PLAY_VALUE_KEYS.has(key)) return playValueOf(patch, key);
  const definition = definitionOf(key);
  const value = patch ? patch[key] : undefined;
  if (value === undefined) return definition ? definition.value : undefined;
  return value;
}

function asNumberOrZero(value) {
  const number = Number(value);
  return Number.isNaN(number) ? 0 : number;
}

// Patch coding to host coding: list parameters travel as the option's position.
export function patchToHost(definition, value) {
  if (value === undefined) value = definition.value;
  if (definition.toggle && typeof value === 'boolean') return value ? 1 : 0;
  const number = asNumberOrZero(value);
  if (isListParameter(definition)) {
    const position = definition.options.findIndex(([optionValue]) => Math.abs(optionValue - number) <= 1e-4);
    return position < 0 ? 0 : position;
  }
  return number;
}

// Host coding to patch coding.
export function hostToPatch(definition, hostValue) {
  if (isListParameter(definition)) {
    const last = definition.options.length - 1;
    const position = Math.min(last, Math.max(0, Math.floor(Number(hostValue) + 0.5) || 0));
    return definition.options[position][0];
  }
  if (definition.toggle) return Number(hostValue) >= 0.5;
  return hostValue;
}

// A definition may name its own floor: the value that share 0 stands for when its minimum is not
// above 0 (Glide: 0 ms at share 0, then 10 ms and up).
function logFloor(definition) {
  if (definition.floor > 0) return definition.floor;
  return definition.min > 0 ? definition.min : 0.001;
}

export function shareOf(definition, value) {
  const { min, max } = definition;
  if (definition.log) {
    const floor = logFloor(definition);
    if (value <= floor) return 0;
    return Math.log(value / floor) / Math.log(max / floor);
  }
  if (max <= min) return 0;
  return (value - min) / (max - min);
}

export function valueAtShare(definition, share) {
  const s = Math.min(1, Math.max(0, share));
  const { min, max } = definition;
  if (definition.log) {
    if (s === 0 && min <= 0) return 0;
    const floor = logFloor(definition);
    return floor * (max / floor) ** s;
  }
  return min + s * (max - min);
}
