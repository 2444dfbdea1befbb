// The arithmetic behind the editing views: boundary drags, lane labels, length choices, curve
// segments and waveform peaks.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { draggedLength, laneLabel, unitSeconds } from '../src/product/timeline.js';
import { lengthChoices } from '../src/product/transition_fields.js';
import { segmentUnder } from '../src/product/curve_editor.js';
import { peaksOf } from '../src/product/waveform.js';
import { SampleBuffer } from '../src/sounds/sample_buffer.js';

describe('timeline', () => {
  test('a boundary drag adds the moved share of the timeline in units, snapped to quarters, at least 0.25', () => {
    const unit = unitSeconds({ lengthUnit: 0 }, 120);
    assert.equal(unit, 2);
    const total = 16; // 4 + 4 bars at 120 bpm
    const cases = [
      // start length, share moved, length
      [4, 1 / 8, 5],
      [4, 0.06, 4.5],
      [4, 0.07, 4.5],
      [4, 0.05, 4.5],
      [4, 0.04, 4.25],
      [4, -0.5, 0.25],
      [4, -1, 0.25],
    ];
    for (const [start, moved, expected] of cases) assert.equal(draggedLength(start, moved, total, unit), expected, `${start} + ${moved}`);
    assert.equal(unitSeconds({ lengthUnit: 1 }, 120), 1);
  });

  test('a lane shows name and length, else the name alone, else nothing', () => {
    const measure = (text) => text.length * 7;
    const full = 'A → B (4 bars)';
    assert.equal(laneLabel(measure, 'A → B', full, 200), full);
    assert.equal(laneLabel(measure, 'A → B', full, full.length * 7 + 8), 'A → B');
    assert.equal(laneLabel(measure, 'A → B', full, 5 * 7 + 5), 'A → B');
    assert.equal(laneLabel(measure, 'A → B', full, 5 * 7 + 4), '');
  });
});

describe('length choices', () => {
  test('bars and seconds lists; a length outside them is added in order', () => {
    assert.deepEqual(lengthChoices(0, 4), [0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32]);
    assert.deepEqual(lengthChoices(0, 5).slice(5, 8), [4, 5, 6]);
    assert.deepEqual(lengthChoices(1, 7), [0.25, 0.5, 1, 2, 3, 4, 5, 6, 7, 8, 10, 15, 20, 30]);
    assert.equal(lengthChoices(1, 40).at(-1), 40);
  });
});

describe('curve segments', () => {
  test('the first segment whose span holds x, or -1', () => {
    const points = [[0, 0, 0], [200, 0, 0], [200, 1, 0], [1000, 1, 0]];
    assert.deepEqual([0, 100, 200, 201, 1000, 1001, -1].map((x) => segmentUnder(points, x)), [0, 0, 0, 2, 2, -1, -1]);
    assert.equal(segmentUnder([[0, 0, 0]], 0), -1);
  });
});

describe('waveform peaks', () => {
  test('per column the loudest of both channels, read every fourth frame, at most 1', () => {
    const left = new Float32Array(16);
    const right = new Float32Array(16);
    left[0] = -0.5;
    right[4] = 0.75;
    left[8] = 3;
    left[13] = 0.9; // not on a fourth frame
    const peaks = peaksOf(new SampleBuffer(48000, [left, right]), 2);
    assert.deepEqual(Array.from(peaks), [0.75, 1]);
  });

  test('peak lists are cached per buffer and column count', () => {
    const buffer = new SampleBuffer(48000, [new Float32Array(100).fill(0.5)]);
    const first = peaksOf(buffer, 10);
    assert.equal(peaksOf(buffer, 10), first);
    assert.notEqual(peaksOf(buffer, 11), first);
    for (let columns = 12; columns < 60; ++columns) peaksOf(buffer, columns);
    assert.notEqual(peaksOf(buffer, 10), first, 'the cache was emptied when it was full');
  });
});
