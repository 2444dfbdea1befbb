// How long transitions last: bars at the host tempo (four beats a bar) or plain seconds.
import { deepCopy, normalisePatch } from './normalise.js';
import { valueOf } from './definitions.js';

const MIN_LENGTH = 0.05;

export function effectiveTempo(tempo) {
  return Math.max(20, Number(tempo) || 120);
}

// The length field as the engine reads it: at least 0.05, 1 when zero or not a number.
export function lengthOf(transition) {
  const length = Number(transition ? transition.length : undefined);
  return Math.max(MIN_LENGTH, length || 1);
}

export function secondsOf(transition, lengthUnit, tempo) {
  const length = lengthOf(transition);
  if (Number(lengthUnit) === 1) return length;
  return (length * 4 * 60) / effectiveTempo(tempo);
}

// The transitions as shares of the timeline: [{start, width, seconds}], plus the total seconds.
export function segmentsOf(patch, tempo) {
  const view = deepCopy(patch) || {};
  const { transitions } = normalisePatch(view);
  const unit = valueOf(view, 'lengthUnit');
  const seconds = transitions.map((transition) => secondsOf(transition, unit, tempo));
  const sum = seconds.reduce((a, b) => a + b, 0);
  const total = sum === 0 ? 1 : sum;
  let start = 0;
  const segments = seconds.map((s) => {
    const segment = { start, width: s / total, seconds: s };
    start += s / total;
    return segment;
  });
  return { segments, totalSeconds: total };
}

export function totalBeats(patch, tempo) {
  const copy = deepCopy(patch) || {};
  const { transitions } = normalisePatch(copy);
  const unit = valueOf(copy, 'lengthUnit');
  const seconds = transitions.reduce((sum, transition) => sum + secondsOf(transition, unit, tempo), 0);
  return (seconds * effectiveTempo(tempo)) / 60;
}
