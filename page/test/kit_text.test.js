// Texts and small rules of the kit and the bridge that need no browser.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { knobValueText, popoverTitle, arcPath } from '../src/kit/knob.js';
import { compareVersions, britishDate } from '../src/kit/version_button.js';
import { cleanFileName, encodeText, decodeText, encodeBytes, decodeBytes } from '../src/bridge/codec.js';
import { meterShare, morphReadoutText } from '../src/product/morph_sections.js';
import { definitionOf } from '../src/model/index.js';

describe('knob texts', () => {
  const cases = [
    ['morph', 0.42, '42.0%'],
    ['mix', 0.256, '26%'],
    ['width', 2, '200%'],
    ['attack', 4.44, '4.4 ms'],
    ['attack', 44.7, '45 ms'],
    ['outputLevel', -24, '-24.0'],
    ['outputLevel', 3, '+3.0'],
    ['outputLevel', 0, '0.0'],
    ['voices', 1, 'Mono'],
    ['voices', 8, '8'],
    ['glide', 0, 'Off'],
    ['glide', 5, '5.0 ms'],
    ['glide', 141.42, '141 ms'],
    ['bendRange', 12, '±12 st'],
  ];
  for (const [key, value, text] of cases) {
    test(`${key} ${value} reads ${text}`, () => assert.equal(knobValueText(definitionOf(key), value), text));
  }
  test('popover titles: section and label, a repeated word and number dropped', () => {
    assert.equal(popoverTitle(definitionOf('mix')), 'Output Mix');
    assert.equal(popoverTitle(definitionOf('attack')), 'Amp Attack');
    assert.equal(popoverTitle(definitionOf('morph')), 'Morph Morph');
    assert.equal(popoverTitle({ section: 'Band 1', label: 'Band 1 Gain' }), 'Band 1 Gain');
  });
  test('the track is one arc with the large-arc flag; short arcs have none', () => {
    assert.match(arcPath(0, 1), / 1 1 /);
    assert.match(arcPath(0.2, 0.4), / 0 1 /);
  });
});

describe('versions', () => {
  test('compare by the first three numbers, missing parts count 0', () => {
    assert.equal(compareVersions('0.10.0', '0.2.2'), 1);
    assert.equal(compareVersions('0.2.2', '0.2.2'), 0);
    assert.equal(compareVersions('0.2', '0.2.0'), 0);
    assert.equal(compareVersions('0.2.2.9', '0.2.2'), 0);
    assert.equal(compareVersions('0.2.1', '0.2.2'), -1);
  });
  test('dates in British style', () => {
    assert.equal(britishDate('2026-12-05'), '5 Dec 2026');
    assert.equal(britishDate('2026-09-30'), '30 Sep 2026');
    assert.equal(britishDate('soon'), 'soon');
  });
});

describe('bridge encodings', () => {
  test('text round trip through UTF-8 and base64, long texts in runs', () => {
    const text = 'Grüße → 音 '.repeat(3000);
    assert.equal(decodeText(encodeText(text)), text);
    assert.equal(encodeText('é'), 'w6k=');
  });
  test('raw bytes: float samples little-endian', () => {
    const samples = new Float32Array([1, -0.5]);
    assert.equal(encodeBytes(samples), Buffer.from(samples.buffer).toString('base64'));
    assert.deepEqual(Array.from(decodeBytes(encodeBytes(samples.buffer))), Array.from(new Uint8Array(samples.buffer)));
  });
  test('file names: the ten reserved characters become hyphens', () => {
    assert.equal(cleanFileName('Tolvane A/B: why? <"x"> | y & z \\ *'), 'Tolvane A-B- why- --x-- - y - z - -');
  });
  test('undecodable text throws', () => {
    assert.throws(() => decodeText(Buffer.from([0xff, 0xfe]).toString('base64')));
  });
});

describe('morph readout and meter', () => {
  test('readout names the segment and amount while playing', () => {
    assert.equal(morphReadoutText({ playing: true, segment: 0, amount: 0.424 }), 'A → B · 42%');
    assert.equal(morphReadoutText({ playing: false }), 'press a key or ▶ Preview');
  });
  test('meter: a 48 dB scale', () => {
    assert.equal(meterShare(1), 1);
    assert.equal(meterShare(0), 0);
    assert.ok(Math.abs(meterShare(10 ** (-24 / 20)) - 0.5) < 1e-12);
  });
});
