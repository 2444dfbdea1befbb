// The settings text of a patch, from the Part's examples and from the shared vectors file that the
// native writer passes as well.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import * as model from '../src/model/index.js';

const VECTORS = fileURLToPath(new URL('../../tests/vectors/patch-settings.json', import.meta.url));

const linesOf = (patch) => model.settingsText(patch).split('\n');

describe('settings text', () => {
  test('an empty patch: ten parameter lines, the four play lines, two sources, one transition; no final line feed', () => {
    const text = model.settingsText({});
    assert.ok(!text.endsWith('\n'));
    const lines = text.split('\n');
    assert.deepEqual(lines.slice(0, 10), [
      'param morph 0', 'param sync 1', 'param playMode 0', 'param lengthUnit 0', 'param keysTranspose 1',
      'param attack 5', 'param release 250', 'param mix 1', 'param width 1', 'param outputLevel 0']);
    assert.deepEqual(lines.slice(10, 14), ['voices 1', 'bendRange 2', 'mpe 0', 'glide 0']);
    assert.deepEqual(lines.slice(14, 16), ['source 0 1 1 1 0', 'source 0 1 1 1 0']);
    const transition = lines[16].split(' ');
    assert.equal(lines.length, 17);
    assert.deepEqual(transition.slice(0, 3), ['transition', '4', '0']);
    assert.equal(transition.length, 3 + 257);
  });

  test('parameters are written in patch coding, unclamped; toggles as 1 or 0; non-numbers as 0', () => {
    const lines = linesOf({ sync: 0, keysTranspose: false, attack: 99999, mix: 'loud', width: null, morph: 1e-7 });
    assert.equal(lines[0], 'param morph 1e-7');
    assert.equal(lines[1], 'param sync 0');
    assert.equal(lines[4], 'param keysTranspose 0');
    assert.equal(lines[5], 'param attack 99999');
    assert.equal(lines[7], 'param mix 0');
  });

  const sourceCases = [
    // source record, expected line
    [{ gain: -6 }, `source 0 1 1 ${10 ** -0.3} 0`],
    [{ loop: false, start: -1, end: 2, pitch: -12 }, 'source 0 1 0 1 -12'],
    [{ loop: 0, start: 0.25, end: 0.5 }, 'source 0.25 0.5 1 1 0'],
    [{ start: 'x', end: 'y', gain: 'z', pitch: 'w' }, 'source 0 0 1 1 0'],
  ];
  for (const [source, expected] of sourceCases) {
    test(`source line of ${JSON.stringify(source)}`, () => {
      assert.equal(linesOf({ sources: [source, {}] })[14], expected);
    });
  }

  test('transition lines: length fallbacks, unclamped type, own curve and smoothing', () => {
    const patch = {
      sources: [{}, {}, {}, {}],
      transitions: [{ length: 0, type: 7, smooth: 0 }, { length: 0.01, curve: model.curvePreset('Exp'), smooth: 0 }, { length: 2.5 }],
    };
    const [first, second, third] = linesOf(patch).slice(18).map((line) => line.split(' '));
    assert.deepEqual(first.slice(1, 3), ['1', '7']);
    assert.equal(first[3 + 128], '0.5');
    assert.deepEqual(second.slice(1, 3), ['0.05', '0']);
    assert.equal(Number(second[3 + 128]), Math.fround(0.5 ** 4));
    assert.equal(third[1], '2.5');
    assert.equal(Number(third[3]), model.curveTable(model.DEFAULT_CURVE, 0.2)[0]);
  });

  test('the writer leaves the caller\'s patch untouched and writes non-finite numbers as 0', () => {
    const patch = { sources: [{ gain: 7000 }], outputLevel: Infinity };
    const lines = linesOf(patch);
    assert.equal(patch.transitions, undefined);
    assert.equal(patch.sources.length, 1);
    assert.equal(lines[9], 'param outputLevel 0');
    assert.equal(lines[14].split(' ')[4], '0');
  });
});

describe('play values', () => {
  const cases = [
    // patch, the four lines
    [{ voices: 8, bendRange: 12, mpe: true, glide: 150 }, ['voices 8', 'bendRange 12', 'mpe 1', 'glide 150']],
    [{ voices: 17, bendRange: 25, mpe: 'x', glide: 2001 }, ['voices 16', 'bendRange 24', 'mpe 0', 'glide 2000']],
    [{ voices: -2, bendRange: -0.5, mpe: 2, glide: -4 }, ['voices 1', 'bendRange 0', 'mpe 1', 'glide 0']],
    [{ voices: 3.5, bendRange: 0.25, glide: 1e-7 }, ['voices 4', 'bendRange 0.25', 'mpe 0', 'glide 1e-7']],
  ];
  for (const [patch, expected] of cases) {
    test(`lines of ${JSON.stringify(patch)}`, () => {
      assert.deepEqual(linesOf(patch).slice(10, 14), expected);
    });
  }

  test('normalising clamps the values a patch holds and adds none it lacks', () => {
    const patch = { voices: '12', bendRange: null, mpe: 0, glide: 'slow' };
    model.normalisePatch(patch);
    assert.deepEqual([patch.voices, patch.bendRange, patch.mpe, patch.glide], [12, 0, false, 0]);
    const bare = {};
    model.normalisePatch(bare);
    assert.deepEqual(['voices', 'bendRange', 'mpe', 'glide'].filter((key) => key in bare), []);
    assert.deepEqual(['voices', 'bendRange', 'mpe', 'glide'].map((key) => model.valueOf(bare, key)), [1, 2, false, 0]);
  });

  test('they are no host parameters: the ten stay ten', () => {
    assert.equal(model.PARAMETERS.length, 10);
    assert.equal(model.PARAMETER_INDEX.has('voices'), false);
    assert.equal(model.definitionOf('voices').label, 'Voices');
  });
});

// Accepts a list of cases or {cases: [...]}, each with the patch (object or JSON text) and the text.
function readVectors() {
  const data = JSON.parse(readFileSync(VECTORS, 'utf8'));
  const cases = Array.isArray(data) ? data : data.cases || data.vectors || [];
  return cases.map((entry, index) => ({
    name: entry.name || `case ${index + 1}`,
    patch: typeof entry.patch === 'string' ? JSON.parse(entry.patch) : entry.patch,
    settings: entry.settings ?? entry.settingsText ?? entry.text,
    tempo: entry.tempo,
    totalBeats: entry.totalBeats,
  }));
}

describe('shared patch-to-settings vectors', { skip: !existsSync(VECTORS) && 'the vectors file is not there' }, () => {
  for (const vector of existsSync(VECTORS) ? readVectors() : []) {
    test(vector.name, () => {
      assert.equal(typeof vector.settings, 'string', 'the vector has no settings text');
      assert.equal(model.settingsText(vector.patch), vector.settings);
      if (typeof vector.totalBeats === 'number') {
        assert.ok(Math.abs(model.totalBeats(vector.patch, vector.tempo) - vector.totalBeats) <= 1e-9 * Math.max(1, vector.totalBeats));
      }
    });
  }
});
