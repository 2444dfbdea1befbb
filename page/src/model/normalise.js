// The one rule that turns any JSON value into a usable patch: sources, transitions and the
// shared curve are filled, cut and defaulted in place; the play values it holds are clamped.
import { clampPlayValues } from './play_values.js';

export const MIN_SOURCES = 2;
export const MAX_SOURCES = 8;
export const DEFAULT_CURVE = Object.freeze([Object.freeze([0, 0, 0]), Object.freeze([1000, 1, 0])]);

export function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function deepCopy(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

export function defaultCurve() {
  return DEFAULT_CURVE.map((point) => point.slice());
}

export function defaultSource() {
  return { sample: null, start: 0, end: 1, loop: true, gain: 0, pitch: 0 };
}

export function defaultTransition() {
  return { length: 4, type: 0, smooth: 0.2, curve: null };
}

function fillMissing(record, defaults) {
  for (const [field, value] of Object.entries(defaults)) {
    if (record[field] === undefined) record[field] = value;
  }
  return record;
}

function copyOfTransition(last) {
  if (!isRecord(last)) return defaultTransition();
  return { ...last, curve: Array.isArray(last.curve) ? deepCopy(last.curve) : null };
}

// Changes the patch in place; returns its sources, transitions and shared curve.
export function normalisePatch(patch) {
  if (!Array.isArray(patch.sources)) patch.sources = [];
  const sources = patch.sources;
  while (sources.length < MIN_SOURCES) sources.push(defaultSource());
  sources.length = Math.min(sources.length, MAX_SOURCES);
  for (let i = 0; i < sources.length; ++i) {
    sources[i] = isRecord(sources[i]) ? fillMissing(sources[i], defaultSource()) : defaultSource();
  }

  if (!Array.isArray(patch.transitions)) patch.transitions = [];
  const transitions = patch.transitions;
  const wanted = sources.length - 1;
  while (transitions.length < wanted) {
    transitions.push(transitions.length ? copyOfTransition(transitions[transitions.length - 1]) : defaultTransition());
  }
  transitions.length = wanted;
  for (let i = 0; i < transitions.length; ++i) {
    transitions[i] = isRecord(transitions[i]) ? fillMissing(transitions[i], defaultTransition()) : defaultTransition();
  }

  if (!Array.isArray(patch.allCurve) || patch.allCurve.length < 2) patch.allCurve = defaultCurve();
  clampPlayValues(patch);
  return { sources, transitions, allCurve: patch.allCurve };
}
