// Curves: evaluation with the bend law, the five shape presets and the 257-value table the
// engine, the timeline and the preset pictures read.
import { DEFAULT_CURVE, defaultCurve } from './normalise.js';

export const CURVE_SPAN = 1000;
export const TABLE_SIZE = 257;
const FINE_STEPS = 1024;

function stepsPoints() {
  const points = [[0, 0, 0]];
  for (let k = 1; k <= 3; ++k) points.push([250 * k - 1, (k - 1) / 3, 0], [250 * k, k / 3, 0]);
  points.push([1000, 1, 0]);
  return points;
}

const PRESET_MAKERS = [
  ['Linear', () => [[0, 0, 0], [1000, 1, 0]]],
  ['S-curve', () => [[0, 0, 0.6], [500, 0.5, -0.6], [1000, 1, 0]]],
  ['Exp', () => [[0, 0, 0.75], [1000, 1, 0]]],
  ['Steps', stepsPoints],
  ['Pulse', () => [[0, 0, 0], [200, 0, 0], [201, 1, 0], [400, 1, 0], [401, 0, 0], [600, 0, 0], [601, 1, 0], [1000, 1, 0]]],
];

export const CURVE_PRESET_NAMES = PRESET_MAKERS.map(([name]) => name);

// A fresh copy of a named shape preset (never shared between curves); undefined for an unknown name.
export function curvePreset(name) {
  const entry = PRESET_MAKERS.find(([presetName]) => presetName === name);
  return entry ? entry[1]() : undefined;
}

// The shape of one segment: positive bends start slowly, negative ones rise early.
export function bent(g, bend) {
  if (!(Math.abs(bend) >= 0.001)) return g;
  const power = 1 + 4 * Math.abs(bend);
  return bend > 0 ? g ** power : 1 - (1 - g) ** power;
}

// A curve point as a list: anything else counts as a point without numbers (its x and y are
// not numbers, its bend 0), so no stored curve can stop the page.
function pointOf(point) {
  return Array.isArray(point) ? point : [];
}

// The value at x of the segment from (x0, y0) with its bend to (x1, y1).
function segmentValue(x, x0, y0, bend, x1, y1) {
  const g = (x - x0) / Math.max(1, x1 - x0);
  return y0 + (y1 - y0) * bent(g, bend);
}

// A point's bend as a number: none or not a number is 0.
function bendOf(point) {
  return Number(point[2] ?? 0) || 0;
}

// The morph amount of a curve at x (0 … 1000); undefined without points.
export function evaluateCurve(points, x) {
  if (!Array.isArray(points) || points.length === 0) return undefined;
  const first = pointOf(points[0]);
  if (x <= Number(first[0])) return Number(first[1]);
  for (let n = 1; n < points.length; ++n) {
    const x1 = Number(pointOf(points[n])[0]);
    if (x <= x1) {
      const before = pointOf(points[n - 1]);
      return segmentValue(x, Number(before[0]), Number(before[1]), bendOf(before), x1, Number(pointOf(points[n])[1]));
    }
  }
  return Number(pointOf(points[points.length - 1])[1]);
}

// A transition's own curve, else the patch's shared curve, else the default curve.
export function curveOf(patch, transition) {
  if (transition && Array.isArray(transition.curve)) return transition.curve;
  if (patch && Array.isArray(patch.allCurve)) return patch.allCurve;
  return DEFAULT_CURVE;
}

// The numbers of a curve's points, read once: x, y and bend of each.
function curveNumbers(points) {
  const count = points.length;
  const xs = new Float64Array(count);
  const ys = new Float64Array(count);
  const bends = new Float64Array(count);
  for (let n = 0; n < count; ++n) {
    const point = pointOf(points[n]);
    xs[n] = Number(point[0]);
    ys[n] = Number(point[1]);
    bends[n] = bendOf(point);
  }
  return { count, xs, ys, bends };
}

// evaluateCurve at FINE_STEPS + 1 evenly spaced x, in one walk along the points: a point passed
// over lies left of x (or has no x), so it lies left of every later x too, and the first point at
// or right of x is never behind the walk, whatever order the points are in.
// The segment's numbers are read once per segment and segmentValue's arithmetic is done in
// line, in the same order: the values are the same to the bit, for far less work on a page that
// has just started (its first picture draws two tables before any code is compiled).
function fineValues(points) {
  const { count, xs, ys, bends } = curveNumbers(points);
  const fine = new Float32Array(FINE_STEPS + 1);
  let n = 1;
  let segment = 0;
  let x0 = 0, y0 = 0, rise = 0, width = 1, bend = 0, power = 1;
  for (let i = 0; i <= FINE_STEPS; ++i) {
    const x = (i / FINE_STEPS) * CURVE_SPAN;
    if (x <= xs[0]) {
      fine[i] = ys[0];
      continue;
    }
    while (n < count && !(x <= xs[n])) ++n;
    if (n >= count) {
      fine[i] = ys[count - 1];
      continue;
    }
    if (n !== segment) {
      segment = n;
      x0 = xs[n - 1];
      y0 = ys[n - 1];
      rise = ys[n] - y0;
      width = Math.max(1, xs[n] - x0);
      bend = Math.abs(bends[n - 1]) >= 0.001 ? bends[n - 1] : 0;
      power = 1 + 4 * Math.abs(bend);
    }
    const g = (x - x0) / width;
    fine[i] = y0 + rise * (bend === 0 ? g : bend > 0 ? g ** power : 1 - (1 - g) ** power);
  }
  return fine;
}

// The curve a table is made of: fewer than two points make the default curve.
function tableCurve(points) {
  return Array.isArray(points) && points.length >= 2 ? points : defaultCurve();
}

// The half width, in fine steps, of the window smooth averages over.
function smoothRadius(smooth) {
  const amount = Number(smooth);
  return (Number.isNaN(amount) ? 0 : Math.min(1, Math.max(0, amount))) * 0.15 * FINE_STEPS;
}

// 257 32-bit values of the curve, averaged over a window that grows with smooth.
export function curveTable(points, smooth) {
  const fine = fineValues(tableCurve(points));
  const radius = smoothRadius(smooth);
  const table = new Float32Array(TABLE_SIZE);
  if (radius < 1) {
    for (let k = 0; k < TABLE_SIZE; ++k) table[k] = fine[4 * k];
    return table;
  }
  // Each window's sum from running sums: sums[i] holds the first i finite fine values added up,
  // unfinite[i] counts the others among them. A window holding one that is not finite (a point
  // without a number) is added up value by value, so that it alone reads NaN or infinite and the
  // windows after it keep their values.
  const sums = new Float64Array(FINE_STEPS + 2);
  const unfinite = new Uint16Array(FINE_STEPS + 2);
  for (let i = 0; i <= FINE_STEPS; ++i) {
    const finite = Number.isFinite(fine[i]);
    sums[i + 1] = sums[i] + (finite ? fine[i] : 0);
    unfinite[i + 1] = unfinite[i] + (finite ? 0 : 1);
  }
  for (let k = 0; k < TABLE_SIZE; ++k) {
    const centre = 4 * k;
    const from = Math.max(0, Math.floor(centre - radius + 0.5));
    const to = Math.min(FINE_STEPS, Math.floor(centre + radius + 0.5));
    let sum = sums[to + 1] - sums[from];
    if (unfinite[to + 1] !== unfinite[from]) {
      sum = 0;
      for (let i = from; i <= to; ++i) sum += fine[i];
    }
    table[k] = sum / (to - from + 1);
  }
  return table;
}

// What a table is made of, as text: the numbers curveTable reads (the window, then each point's
// x, y and bend), so that two curves with the same text have the same table to the bit.
function tableKey(points, smooth) {
  const { count, xs, ys, bends } = curveNumbers(tableCurve(points));
  const numbers = [smoothRadius(smooth)];
  for (let n = 0; n < count; ++n) numbers.push(xs[n], ys[n], bends[n]);
  return numbers.map((value) => (Object.is(value, -0) ? '-0' : String(value))).join(' ');
}

// The tables of several curves ([points, smooth] each) in their order; curves that read as the
// same numbers share one table, made once (a patch's transitions mostly follow the shared curve).
// The tables are to be read, not changed.
export function curveTables(entries) {
  const made = new Map();
  return entries.map(([points, smooth]) => {
    const key = tableKey(points, smooth);
    if (!made.has(key)) made.set(key, curveTable(points, smooth));
    return made.get(key);
  });
}

// The tables of a patch's transitions, in their order, shared as curveTables shares them.
export function transitionTables(patch, transitions) {
  return curveTables(transitions.map((transition) => [curveOf(patch, transition), transition.smooth]));
}
