// The patch model: codings, share mapping, normalising, curves, durations and the settings text.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import * as model from '../src/model/index.js';

const close = (actual, expected, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${actual} is not within ${tolerance} of ${expected}`);

describe('value codings', () => {
  const cases = [
    // key, patch value, host value
    ['sync', 1, 0],
    ['sync', 0, 1],
    ['playMode', 2, 2],
    ['keysTranspose', true, 1],
    ['keysTranspose', false, 0],
    ['attack', 123.5, 123.5],
    ['outputLevel', -6, -6],
  ];
  for (const [key, patchValue, hostValue] of cases) {
    test(`${key}: patch ${patchValue} <-> host ${hostValue}`, () => {
      const definition = model.definitionOf(key);
      assert.equal(model.patchToHost(definition, patchValue), hostValue);
      assert.equal(model.hostToPatch(definition, hostValue), patchValue);
    });
  }

  test('patch to host: missing keys take the default, unknown list values position 0, NaN gives 0', () => {
    assert.equal(model.patchToHost(model.definitionOf('sync'), undefined), 0);
    assert.equal(model.patchToHost(model.definitionOf('playMode'), 7), 0);
    assert.equal(model.patchToHost(model.definitionOf('playMode'), 1.00005), 1);
    assert.equal(model.patchToHost(model.definitionOf('mix'), 'abc'), 0);
  });

  test('host to patch: nearest position with halves upward, clamped; toggles on at 0.5', () => {
    const playMode = model.definitionOf('playMode');
    assert.equal(model.hostToPatch(playMode, 0.5), 1);
    assert.equal(model.hostToPatch(playMode, 1.49), 1);
    assert.equal(model.hostToPatch(playMode, 9), 2);
    assert.equal(model.hostToPatch(playMode, -3), 0);
    const keys = model.definitionOf('keysTranspose');
    assert.equal(model.hostToPatch(keys, 0.4), false);
    assert.equal(model.hostToPatch(keys, 0.5), true);
  });

  test('definitions match the native table by index and default', () => {
    assert.deepEqual(model.PARAMETERS.map((d) => d.key),
      ['morph', 'sync', 'playMode', 'lengthUnit', 'keysTranspose', 'attack', 'release', 'mix', 'width', 'outputLevel']);
    assert.equal(model.PARAMETER_INDEX.get('outputLevel'), 9);
    assert.equal(model.valueOf({}, 'release'), 250);
    assert.equal(model.valueOf({ release: 10 }, 'release'), 10);
  });
});

describe('share mapping', () => {
  test('logarithmic Attack: share 0.5 is about 45 ms and maps back', () => {
    const attack = model.definitionOf('attack');
    const value = model.valueAtShare(attack, 0.5);
    assert.equal(Math.round(value), 45);
    close(model.shareOf(attack, value), 0.5);
    assert.equal(model.shareOf(attack, 1), 0);
    assert.equal(model.shareOf(attack, 0.5), 0);
    assert.equal(model.valueAtShare(attack, 2), 2000);
  });
  test('Glide names its own floor: share 0 is off, then 10 ms up to 2000 ms, about 141 ms halfway', () => {
    const glide = model.definitionOf('glide');
    assert.equal(model.valueAtShare(glide, 0), 0);
    close(model.valueAtShare(glide, 0.001), 10 * 200 ** 0.001);
    assert.equal(Math.round(model.valueAtShare(glide, 0.5)), 141);
    close(model.valueAtShare(glide, 1), 2000);
    assert.equal(model.shareOf(glide, 5), 0);
  });
  test('linear Output: 0 dB sits at share 0.8; a log range from 0 starts at 0', () => {
    const output = model.definitionOf('outputLevel');
    close(model.shareOf(output, 0), 0.8);
    assert.equal(model.valueAtShare(output, -1), -24);
    assert.equal(model.valueAtShare({ min: 0, max: 10, log: true }, 0), 0);
    close(model.valueAtShare({ min: 0, max: 10, log: true }, 1), 10);
    assert.equal(model.shareOf({ min: 1, max: 1 }, 1), 0);
  });
});

describe('normalise patch', () => {
  test('an empty patch gets two default sources, one default transition and the default curve', () => {
    const patch = {};
    const { sources, transitions, allCurve } = model.normalisePatch(patch);
    assert.deepEqual(sources, [model.defaultSource(), model.defaultSource()]);
    assert.deepEqual(transitions, [{ length: 4, type: 0, smooth: 0.2, curve: null }]);
    assert.deepEqual(allCurve, [[0, 0, 0], [1000, 1, 0]]);
    assert.equal(patch.sources, sources);
  });
  test('nine sources are cut to eight with seven transitions; extra transitions are cut', () => {
    const nine = { sources: Array.from({ length: 9 }, (_, i) => ({ pitch: i })) };
    model.normalisePatch(nine);
    assert.equal(nine.sources.length, 8);
    assert.equal(nine.sources[7].pitch, 7);
    assert.equal(nine.transitions.length, 7);
    const three = { sources: [{}, {}, {}], transitions: [1, 2, 3, 4, 5].map((length) => ({ length })) };
    model.normalisePatch(three);
    assert.deepEqual(three.transitions.map((t) => t.length), [1, 2]);
  });
  test('an added source copies the last transition with a separate copy of its curve', () => {
    const patch = { sources: [{}, {}], transitions: [{ length: 2, type: 3, curve: [[0, 0, 0], [1000, 0.5, 0.2]] }] };
    model.normalisePatch(patch);
    patch.sources.push(model.defaultSource());
    model.normalisePatch(patch);
    assert.deepEqual(patch.transitions[1], patch.transitions[0]);
    assert.notEqual(patch.transitions[1].curve, patch.transitions[0].curve);
  });
  test('entries that are not records become defaults; unknown fields stay; short shared curves are replaced', () => {
    const patch = { sources: [null, [1], { gain: -3, extra: 'kept' }], transitions: 'no', allCurve: [[0, 0, 0]], custom: 5 };
    model.normalisePatch(patch);
    assert.deepEqual(patch.sources[0], model.defaultSource());
    assert.deepEqual(patch.sources[1], model.defaultSource());
    assert.equal(patch.sources[2].extra, 'kept');
    assert.equal(patch.sources[2].loop, true);
    assert.equal(patch.transitions.length, 2);
    assert.equal(patch.allCurve.length, 2);
    assert.equal(patch.custom, 5);
  });
});

describe('curves', () => {
  test('bend law: positive bends start slowly, negative ones rise early, tiny ones are straight', () => {
    close(model.bent(0.5, 0), 0.5);
    close(model.bent(0.5, 0.0005), 0.5);
    close(model.bent(0.5, 0.5), 0.5 ** 3);
    close(model.bent(0.5, -0.5), 1 - 0.5 ** 3);
  });
  test('evaluate: before, between and after the points', () => {
    const points = [[100, 0.2, 0], [300, 0.6, 0]];
    assert.equal(model.evaluateCurve([], 5), undefined);
    close(model.evaluateCurve(points, 0), 0.2);
    close(model.evaluateCurve(points, 200), 0.4);
    close(model.evaluateCurve(points, 900), 0.6);
  });
  test('Steps: halfway between 249 and 250 gives 1/6, 250 exactly 1/3', () => {
    const steps = model.curvePreset('Steps');
    assert.equal(steps.length, 8);
    close(model.evaluateCurve(steps, 249.5), 1 / 6);
    close(model.evaluateCurve(steps, 250), 1 / 3);
  });
  test('presets come in order and every press makes a fresh copy', () => {
    assert.deepEqual(model.CURVE_PRESET_NAMES, ['Linear', 'S-curve', 'Exp', 'Steps', 'Pulse']);
    assert.notEqual(model.curvePreset('Pulse'), model.curvePreset('Pulse'));
    assert.equal(model.curvePreset('nothing'), undefined);
  });
  test('curve table of the default curve: even rise without smoothing, averaged ends with smoothing 1', () => {
    const plain = model.curveTable(model.DEFAULT_CURVE, 0);
    assert.equal(plain.length, 257);
    for (let k = 0; k < 257; ++k) close(plain[k], k / 256, 1e-7);
    const smooth = model.curveTable(model.DEFAULT_CURVE, 1);
    let sum = 0;
    for (let i = 0; i <= 154; ++i) sum += Math.fround(i / 1024);
    close(smooth[0], Math.fround(sum / 155), 0);
    assert.ok(smooth[0] > 0);
    assert.deepEqual(model.curveTable([[0, 0, 0]], 0), plain);
  });
  test('curve tables asked again are the same values, in a new array; near-equal curves stay apart', () => {
    const curve = [[0, 0, 0.3], [1000, 1, 0]];
    const first = model.curveTable(curve, 0.2);
    first[0] = 99;
    assert.notEqual(model.curveTable(curve, 0.2)[0], 99, 'a caller changing its table changes no other');
    assert.deepEqual(model.curveTable(curve, 0.2), model.curveTable(structuredClone(curve), '0.2'));
    // pairs a cache keyed by JSON text would mix up: NaN and undefined read as NaN, null as 0
    const end = [1000, 1, 0];
    for (const [a, b] of [[[0, NaN, 0], [0, null, 0]], [[0, undefined, 0], [0, null, 0]], [[0, '0x10', 0], [0, 16, 0]]]) {
      const tableA = Array.from(model.curveTable([a, end], 0));
      const tableB = Array.from(model.curveTable([b, end], 0));
      assert.deepEqual(model.curveTable([a, end], 0), model.curveTable([structuredClone(a), end], 0));
      assert.ok(String(tableA) === String(Array.from(model.curveTable([a, end], 0))));
      assert.ok(a[1] === '0x10' || String(tableA) !== String(tableB), `${a} and ${b} give different tables`);
    }
    assert.ok(Object.is(model.curveTable([[0, -0, 0], [1000, -0, 0]], 0)[0], -0));
    assert.ok(Object.is(model.curveTable([[0, 0, 0], [1000, 0, 0]], 0)[0], 0));
  });
  test('tables of several curves: each as curveTable makes it; one table for curves that read alike, and only for them', () => {
    const end = [1000, 1, 0];
    const cases = [
      // [points, smooth] twice, whether they share a table
      [[[[0, 0, 0.6], end], 0.2], [[[0, 0, 0.6], [1000, 1, 0]], '0.2'], true],
      [[[[0, 0, 0.6], end], 0], [[[0, 0, 0.6], end], NaN], true],
      [[[[0, 0, 0]], 0], [model.DEFAULT_CURVE, 0], true],
      [[[[0, 0, undefined], end], 0], [[[0, 0, 0], end], 0], true],
      [[[[0, 0, 0.6], end], 0.2], [[[0, 0, 0.6], end], 0.21], false],
      [[[[0, NaN, 0], end], 0], [[[0, null, 0], end], 0], false],
      [[[[0, undefined, 0], end], 0], [[[0, null, 0], end], 0], false],
      [[[[0, -0, 0], [1000, -0, 0]], 0], [[[0, 0, 0], [1000, 0, 0]], 0], false],
      [[[[0, 0, 0], [500, 0.5, 0], end], 0], [[[0, 0, 0], end], 0], false],
    ];
    for (const [a, b, shared] of cases) {
      const [tableA, tableB] = model.curveTables([a, b]);
      assert.deepEqual([tableA, tableB], [model.curveTable(...a), model.curveTable(...b)], JSON.stringify([a, b]));
      assert.equal(tableA === tableB, shared, `${JSON.stringify([a, b])} share: ${shared}`);
    }
  });
  test('unsmoothed tables hold the curve at every fourth fine step, whatever order the points are in', () => {
    const odd = [
      [[0, 0, 0.6], [500, 0.5, -0.6], [1000, 1, 0]],
      [[0, 0.2, 0], [700, 1, 0.5], [300, 0.4, 0], [1000, 0, -1]], // a point out of order
      [[600, 0.9, 0], [200, 0.1, 0], [1000, 0.5, 0]], // the first point right of later ones
      [[0, 0, 0], [NaN, 1, 0], [400, 0.3, 0], [400, 0.8, 0], [1000, 1, 0]], // no x, and twice the same x
      [[0, 1, 0], 'not a point', [500, 0, 2], [800, '0.5'], [1000, 1, 0]],
      [[-50, 0.5, 0], [1200, 0.7, 0]],
      [[0, 0, 0], [1000, 1, 0], [20, 0.5, 0]],
      model.curvePreset('Steps'), model.curvePreset('Pulse'),
    ];
    let seed = 12345;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let c = 0; c < 200; ++c) {
      odd.push(Array.from({ length: 2 + Math.floor(random() * 7) },
        () => [Math.round(random() * 1100 - 50), random(), random() * 2 - 1]));
    }
    for (const curve of odd) {
      const table = model.curveTable(curve, 0);
      for (let k = 0; k < 257; ++k) {
        const expected = Math.fround(model.evaluateCurve(curve, ((4 * k) / 1024) * 1000));
        assert.ok(Object.is(table[k], expected), `${JSON.stringify(curve)} at ${k}: ${table[k]}, not ${expected}`);
      }
    }
  });
  test('curve of: own curve first, then the shared one, then the default', () => {
    const own = [[0, 1, 0], [1000, 0, 0]];
    assert.equal(model.curveOf({ allCurve: [] }, { curve: own }), own);
    const shared = [[0, 0, 0], [1000, 0.5, 0]];
    assert.equal(model.curveOf({ allCurve: shared }, { curve: null }), shared);
    assert.equal(model.curveOf({}, {}), model.DEFAULT_CURVE);
  });
});

describe('durations', () => {
  test('seconds of a transition in bars and seconds, with the tempo floor and length fallbacks', () => {
    close(model.secondsOf({ length: 2 }, 0, 90), 16 / 3);
    close(model.secondsOf({ length: 2 }, 0, 10), 24);
    assert.equal(model.secondsOf({ length: 4 }, 1, 90), 4);
    assert.equal(model.secondsOf({ length: 0 }, 1, 120), 1);
    assert.equal(model.secondsOf({ length: 'x' }, 1, 120), 1);
    assert.equal(model.secondsOf({ length: -3 }, 1, 120), 0.05);
    assert.equal(model.secondsOf({ length: 4 }, 0, undefined), 8);
  });
  test('segments share the timeline by duration', () => {
    const { segments, totalSeconds } = model.segmentsOf({ lengthUnit: 1, sources: [{}, {}, {}], transitions: [{ length: 1 }, { length: 3 }] }, 120);
    assert.equal(totalSeconds, 4);
    assert.deepEqual(segments, [{ start: 0, width: 0.25, seconds: 1 }, { start: 0.25, width: 0.75, seconds: 3 }]);
  });
  test('total beats: bars mode counts four per bar, seconds mode follows the tempo; switching units converts nothing', () => {
    const patch = { sources: [{}, {}, {}], transitions: [{ length: 4 }, { length: 4 }] };
    assert.equal(model.totalBeats(patch, 97), 32);
    assert.equal(model.totalBeats({ ...patch, lengthUnit: 1 }, 120), 16);
    assert.equal(model.totalBeats({ lengthUnit: 1, transitions: [{ length: 10 }] }, 120), 20);
    assert.equal(patch.transitions.length, 2);
  });
});
