// Takes, the inbox and Write audio without a page: channel picking, handoff lines and ages,
// Set A and B, file names and beats, the saved texts.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { SampleBuffer } from '../src/sounds/sample_buffer.js';
import { pickChannels } from '../src/record/pick_channels.js';
import { ageText, entryTime, parseHandoffs, referencesOf, setAsFirstSources, entryTitle } from '../src/inbox/inbox_entries.js';
import { audioFileName, barsOf, savedMessage } from '../src/write_audio/write_audio.js';

const b64 = (value) => Buffer.from(JSON.stringify(value)).toString('base64');

describe('pick channels', () => {
  const stereo = (p0, p1) => new SampleBuffer(48000, [Float32Array.of(0, p0, -p0 / 2), Float32Array.of(p1 / 2, -p1, 0)]);
  const peaks = (buffer) => buffer.channels.map((data) => Math.max(...Array.from(data, Math.abs)));
  for (const [name, buffer, choice, expected] of [
    ['a mono take stays', new SampleBuffer(48000, [Float32Array.of(0.5)]), '2', [0.5]],
    ['input 1 alone', stereo(0.5, 0.8), '1', [0.5]],
    ['input 2 alone', stereo(0.5, 0.8), '2', [0.8]],
    ['both active stay stereo', stereo(0.5, 0.006), 'stereo', [0.5, 0.006]],
    ['a right channel below 1 % gives the left alone', stereo(0.5, 0.004), 'stereo', [0.5]],
    ['a silent left gives the right alone', stereo(0, 0.3), 'stereo', [0.3]],
    ['two silent channels stay stereo', stereo(0, 0), 'stereo', [0, 0]],
  ]) {
    test(name, () => assert.deepEqual(peaks(pickChannels(buffer, choice)).map((peak) => Math.fround(peak)), expected.map(Math.fround)));
  }
  test('one channel alone is a new buffer', () => {
    const buffer = stereo(0.5, 0.8);
    const picked = pickChannels(buffer, '1');
    picked.channels[0][1] = 9;
    assert.equal(buffer.channels[0][1], 0.5);
  });
});

describe('inbox entries', () => {
  test('parsing drops unreadable lines and entries without sounds; references name the sounds', () => {
    const text = [`a-1\t${b64({ name: 'A', sounds: [{ name: 'One' }, {}, 'odd'] })}`, '', 'b-2', `c-3\t${b64({ sounds: [] })}`,
      `d-4\t!!!`, `e-5\t${b64([1, 2])}`, `f-6\t${b64({ from: 'Nimbrel 2', sounds: [{}] })}\r`].join('\n');
    const entries = parseHandoffs(text);
    assert.deepEqual(entries.map((entry) => entry.id), ['a-1', 'f-6']);
    assert.deepEqual(referencesOf(entries[0]), [
      { id: 'handoff-a-1-1', name: 'One' }, { id: 'handoff-a-1-2', name: 'Sound 2' }, { id: 'handoff-a-1-3', name: 'Sound 3' }]);
    assert.deepEqual(entries.map(entryTitle), ['A', 'Nimbrel 2']);
    assert.equal(entryTitle({}), 'Nimbrel');
  });

  const now = Date.UTC(2026, 0, 1);
  for (const [ago, expected] of [
    [0, 'just now'], [29999, 'just now'], [30000, 'just now'], [31000, '1 min ago'], [59 * 60000, '59 min ago'],
    [90 * 60000, '2 h ago'], [23 * 3600000, '23 h ago'], [36 * 3600000, '2 days ago'], [24 * 3600000, '1 day ago'],
    [-5 * 60000, 'just now'],
  ]) {
    test(`an entry from ${ago} ms ago reads ${expected}`, () => assert.equal(ageText(now - ago, now), expected));
  }
  test('an entry without a time is dated by its id', () => {
    assert.equal(entryTime({ id: 'seq-1700000000000', sounds: [{}] }), 1700000000000);
    assert.equal(entryTime({ id: 'seq-1', time: 5 }), 5);
  });

  test('Set A and B: three sounds in a patch of two give A, B, C; fields kept, regions reset', () => {
    const patch = { sources: [{ sample: { id: 'x' }, start: 0.3, end: 0.5, gain: -6, pitch: 3, loop: false }, {}], transitions: [{ length: 2, type: 3 }] };
    const references = [{ id: 'handoff-a-1-1', name: 'One' }, { id: 'handoff-a-1-2', name: 'Two' }, { id: 'handoff-a-1-3', name: 'Three' }];
    setAsFirstSources(patch, references);
    assert.deepEqual(patch.sources.map((source) => source.sample.name), ['One', 'Two', 'Three']);
    assert.deepEqual(patch.sources[0], { sample: references[0], start: 0, end: 1, gain: -6, pitch: 3, loop: false });
    assert.notEqual(patch.sources[0].sample, references[0]);
    assert.deepEqual(patch.transitions.map((transition) => [transition.length, transition.type]), [[2, 3], [2, 3]]);
  });
  test('Set A and B keeps the sources after them and takes at most eight sounds', () => {
    const patch = { sources: [{}, {}, { sample: { id: 'keep' } }] };
    setAsFirstSources(patch, [{ id: 'h-1', name: 'One' }]);
    assert.deepEqual(patch.sources.map((source) => source.sample && source.sample.id), ['h-1', null, 'keep']);
    const many = Array.from({ length: 10 }, (_, k) => ({ id: `h-${k}`, name: `S${k}` }));
    assert.equal(setAsFirstSources({}, many).sources.length, 8);
  });
});

describe('write audio', () => {
  for (const [beats, name, expected] of [
    [32, 'Voice to Loop', 'Tolvane Voice to Loop 8 bars.wav'],
    [20, 'Morph', 'Tolvane Morph 5 bars.wav'],
    [4, 'One', 'Tolvane One 1 bar.wav'],
    [2, 'Half', 'Tolvane Half 1 bar.wav'],
    [16.000001, 'Edge', 'Tolvane Edge 4 bars.wav'],
    [16.01, 'Over', 'Tolvane Over 5 bars.wav'],
    [8, 'A/B: "x" & <y>?|*\\', 'Tolvane A-B- -x- - -y----- 2 bars.wav'],
  ]) {
    test(`${beats} beats of ${name}: ${expected}`, () => assert.equal(audioFileName(name, beats), expected));
  }
  test('bars are at least one', () => assert.equal(barsOf(0), 1));
  test('saved texts', () => {
    assert.equal(savedMessage('C:\\Clips\\Tolvane A 1 bar.wav'), 'Saved Tolvane A 1 bar.wav to Documents/Tolvane Clips: drag it into a clip');
    assert.equal(savedMessage('!Could not save x.wav'), 'Could not save x.wav');
  });
});
