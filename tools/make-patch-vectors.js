#!/usr/bin/env node
// Writes tests/vectors/patch-settings.json: patches and the settings text and total beats they
// must give. A second, independent writing of the patch rules (normalise, curve table, settings
// text, total beats) in the page's own language and number forms, so the native tool and the
// page are both held to the same expectations.
// usage: node tools/make-patch-vectors.js > tests/vectors/patch-settings.json
"use strict";
const fs = require("fs");
const path = require("path");

const PARAMS = [
  ["morph", 0], ["sync", 1], ["playMode", 0], ["lengthUnit", 0], ["keysTranspose", true],
  ["attack", 5], ["release", 250], ["mix", 1], ["width", 1], ["outputLevel", 0],
];
// The play values, in the order of their lines: [key, default, reading of a value's Number()].
const within = (n, lo, hi) => (n < lo ? lo : n > hi ? hi : n);
const PLAY = [
  ["voices", 1, (n) => Math.round(within(n, 1, 16))],
  ["bendRange", 2, (n) => within(n, 0, 24)],
  ["mpe", false, (n) => Boolean(n)],
  ["glide", 0, (n) => within(n, 0, 2000)],
];
const DEFAULT_CURVE = () => [[0, 0, 0], [1000, 1, 0]];
const defaultSource = () => ({ sample: null, start: 0, end: 1, loop: true, gain: 0, pitch: 0 });
const defaultTransition = () => ({ length: 4, type: 0, smooth: 0.2, curve: null });
const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const copy = (v) => JSON.parse(JSON.stringify(v));

function fill(record, defaults) {
  for (const key of Object.keys(defaults)) if (record[key] === undefined) record[key] = defaults[key];
  return record;
}

function normalise(patch) {
  if (!Array.isArray(patch.sources)) patch.sources = [];
  while (patch.sources.length < 2) patch.sources.push(defaultSource());
  patch.sources.length = Math.min(patch.sources.length, 8);
  patch.sources = patch.sources.map((s) => (isRecord(s) ? fill(s, defaultSource()) : defaultSource()));
  if (!Array.isArray(patch.transitions)) patch.transitions = [];
  const wanted = patch.sources.length - 1;
  while (patch.transitions.length < wanted) {
    const last = patch.transitions[patch.transitions.length - 1];
    patch.transitions.push(last === undefined ? defaultTransition() : copy(last));
  }
  patch.transitions.length = wanted;
  patch.transitions = patch.transitions.map((t) => (isRecord(t) ? fill(t, defaultTransition()) : defaultTransition()));
  if (!Array.isArray(patch.allCurve) || patch.allCurve.length < 2) patch.allCurve = DEFAULT_CURVE();
  for (const [key, def, read] of PLAY) {
    if (patch[key] === undefined) continue;
    const n = Number(patch[key]);
    patch[key] = Number.isNaN(n) ? def : read(n);
  }
  return patch;
}

function bent(g, b) {
  if (Math.abs(b) < 0.001) return g;
  const p = 1 + 4 * Math.abs(b);
  return b > 0 ? Math.pow(g, p) : 1 - Math.pow(1 - g, p);
}

// A point that is not a list has no numbers; values are read with Number(), a bend that is not
// a number is 0.
const point = (p) => (Array.isArray(p) ? p : []);

function evaluate(points, x) {
  if (x <= Number(point(points[0])[0])) return Number(point(points[0])[1]);
  for (let n = 1; n < points.length; n++) {
    const [x1, y1] = point(points[n]).map(Number);
    if (x <= x1) {
      const [x0, y0] = point(points[n - 1]).map(Number);
      const bend = Number(point(points[n - 1])[2] ?? 0) || 0;
      const g = (x - x0) / Math.max(1, x1 - x0);
      return y0 + (y1 - y0) * bent(g, bend);
    }
  }
  return Number(point(points[points.length - 1])[1]);
}

function curveTable(points, smooth) {
  if (!Array.isArray(points) || points.length < 2) points = DEFAULT_CURVE();
  const fine = new Float32Array(1025);
  for (let i = 0; i <= 1024; i++) fine[i] = evaluate(points, (i / 1024) * 1000);
  const s = Number(smooth) || 0;
  const radius = Math.min(1, Math.max(0, s)) * 0.15 * 1024;
  const out = new Float32Array(257);
  for (let k = 0; k <= 256; k++) {
    const c = 4 * k;
    if (radius < 1) { out[k] = fine[c]; continue; }
    const lo = Math.max(0, Math.round(c - radius));
    const hi = Math.min(1024, Math.round(c + radius));
    let sum = 0;
    for (let i = lo; i <= hi; i++) sum += fine[i];
    out[k] = sum / (hi - lo + 1);
  }
  return Array.from(out);
}

const num = (v) => (Number.isFinite(v) ? String(v) : "0");
const orZero = (v) => { const n = Number(v); return Number.isNaN(n) ? 0 : n; };
const lengthOf = (t) => Math.max(0.05, Number(t.length) || 1);

function settingsText(source) {
  const lines = [];
  for (const [key, def] of PARAMS) {
    const v = source[key] === undefined ? def : source[key];
    lines.push(`param ${key} ${typeof def === "boolean" ? (v ? 1 : 0) : num(orZero(v))}`);
  }
  const patch = normalise(copy(source));
  for (const [key, def] of PLAY) {
    const v = patch[key] === undefined ? def : patch[key];
    lines.push(`${key} ${typeof v === "boolean" ? (v ? 1 : 0) : num(v)}`);
  }
  for (const s of patch.sources) {
    const start = Math.min(1, Math.max(0, orZero(s.start)));
    const end = Math.min(1, Math.max(0, Number(s.end)));
    const gain = Math.pow(10, orZero(s.gain) / 20);
    lines.push(`source ${num(start)} ${num(end)} ${s.loop === false ? 0 : 1} ${num(gain)} ${num(orZero(s.pitch))}`);
  }
  for (const t of patch.transitions) {
    const curve = Array.isArray(t.curve) ? t.curve : patch.allCurve;
    const table = curveTable(curve, t.smooth).map(num).join(" ");
    lines.push(`transition ${num(lengthOf(t))} ${num(orZero(t.type))} ${table}`);
  }
  return lines.join("\n");
}

function totalBeats(source, tempo) {
  const patch = normalise(copy(source));
  const bpm = Math.max(20, tempo || 120);
  const unit = patch.lengthUnit === undefined ? 0 : Number(patch.lengthUnit);
  let seconds = 0;
  for (const t of patch.transitions) seconds += unit === 1 ? lengthOf(t) : (lengthOf(t) * 4 * 60) / bpm;
  return (seconds * bpm) / 60;
}

const steps = [[0, 0, 0], [249, 0, 0], [250, 1 / 3, 0], [499, 1 / 3, 0], [500, 2 / 3, 0], [749, 2 / 3, 0], [750, 1, 0], [1000, 1, 0]];
const examples = [
  ["empty patch", {}, 120],
  ["nine sources keep eight", { sources: Array.from({ length: 9 }, (_, i) => ({ pitch: i })) }, 120],
  ["three sources, five transitions", { sources: [{}, {}, {}], transitions: [1, 2, 3, 4, 5].map((n) => ({ length: n, type: n % 5 })) }, 120],
  ["third source copies the curve", { sources: [{}, {}, {}], transitions: [{ length: 2, type: 1, smooth: 0, curve: [[0, 0, 0], [500, 1, 0.5], [1000, 0, 0]] }] }, 120],
  ["gain -6 and loop missing", { sources: [{ gain: -6 }, { loop: false, gain: 12 }] }, 120],
  ["default curve, smooth 0", { transitions: [{ smooth: 0 }] }, 120],
  ["default curve, smooth 1", { transitions: [{ smooth: 1 }] }, 120],
  ["steps curve", { allCurve: steps, transitions: [{ smooth: 0 }] }, 120],
  ["a point without a y, smoothed: only the windows that reach it are not numbers", { allCurve: [[0, 0, 0], [200, 1, 0], [300, "x", 0], [400, 0.5, 0], [1000, 1, 0]], transitions: [{ smooth: 0.5 }] }, 120],
  ["bent curves both ways", { allCurve: [[0, 0, 0.6], [500, 0.5, -0.6], [1000, 1, 0]] }, 120],
  ["two bars at 90", { transitions: [{ length: 2 }] }, 90],
  ["tempo 10 counts as 20", { transitions: [{ length: 2 }] }, 10],
  ["seconds keep their number", { lengthUnit: 1, transitions: [{ length: 4 }] }, 90],
  ["parameters in patch coding", { morph: 0.42, sync: 0, playMode: 2, lengthUnit: 0, keysTranspose: false, attack: 1e-7, release: 4000, mix: 0.5, width: 1.6, outputLevel: -3.5 }, 120],
  ["values that are not numbers", { morph: "abc", keysTranspose: 0, width: null, sources: [{ start: "x", end: "x", gain: "loud", pitch: null, loop: 0 }, { start: -1, end: 2, gain: 1e400 }], transitions: [{ length: 0, type: "x", smooth: "x" }] }, 120],
  ["short and negative lengths", { sources: [{}, {}, {}], transitions: [{ length: 0.01, type: 3 }, { length: -5, type: 9 }] }, 120],
  ["entries that are not records", { sources: [5, null, {}], transitions: ["x"], allCurve: [[0, 0]] }, 120],
  ["lists and texts where numbers belong", { lengthUnit: [1], sources: [{ start: ["0.25"], gain: "0x6" }, { pitch: [[-3]] }], transitions: [{ length: [3], type: "0x1", smooth: ["0.5"] }] }, 120],
  ["hexadecimal length", { transitions: [{ length: "0x10" }] }, 120],
  ["bend given as a list", { allCurve: [[0, 0, [0.5]], [1000, 1, 0]], transitions: [{ smooth: 0 }] }, 120],
  ["bend that is not a number counts as 0", { allCurve: [[0, 0, "x"], [500, 0.5, null], [1000, 1]], transitions: [{ smooth: 0 }] }, 120],
  ["null curve point", { allCurve: [[0, 0, 0], null, [1000, 1, 0]], transitions: [{ smooth: 0.3 }, { smooth: 0, curve: [null, [1000, 1, 0]] }], sources: [{}, {}, {}] }, 120],
  ["long number texts", { transitions: [{ length: "0".repeat(2000) + "3", type: "1" + "0".repeat(400) }] }, 120],
  ["play values at their ends", { voices: 16, bendRange: 24, mpe: true, glide: 2000 }, 120],
  ["play values clamped", { voices: 40, bendRange: -3, mpe: false, glide: 5000 }, 120],
  ["play values below their range", { voices: 0, bendRange: 99, glide: -1 }, 120],
  ["play values in between", { voices: 2.5, bendRange: 0.5, mpe: 1, glide: 12.75 }, 120],
  ["voices rounded to the nearer whole", { voices: 7.49, mpe: 0 }, 120],
  ["play values that are not numbers take their defaults", { voices: "many", bendRange: {}, mpe: "yes", glide: [1, 2] }, 120],
  ["play values as texts, lists and null", { voices: "0x3", bendRange: ["12"], mpe: "1", glide: null }, 120],
  ["play values beyond any range", { voices: "-Infinity", bendRange: "Infinity", mpe: "0", glide: "1e400" }, 120],
  ["a mono patch with glide", { voices: 1, glide: 80, sources: [{}, {}, {}] }, 120],
  ["own curve of one point uses the default", { transitions: [{ smooth: 0, curve: [[500, 0.5, 0]] }], allCurve: [[0, 1, 0], [1000, 0, 0]] }, 120],
];

const root = path.join(__dirname, "..");
const factory = JSON.parse(fs.readFileSync(path.join(root, "presets", "factory-presets.json"), "utf8"));
const cases = examples.map(([name, patch, tempo]) => ({ name, tempo, patch }));
for (const p of factory.presets) cases.push({ name: `factory: ${p.name}`, tempo: 120, patch: p.patch });
for (const c of cases) {
  c.settings = settingsText(c.patch);
  c.totalBeats = totalBeats(c.patch, c.tempo);
}

const out = {
  format: "tolvane-patch-vectors 1",
  about: "Each case: a patch, the settings text it gives (lines joined by a line feed) and its total " +
    "beats at the tempo. Numbers are written in their shortest round-trip form; a reader may compare " +
    "number words by value. Made by tools/make-patch-vectors.js.",
  cases,
};
process.stdout.write(JSON.stringify(out, null, 1) + "\n");
