// The preset rules without a page: the factory list from the shared preset file, loading with
// own sounds kept, stepping, the shown cards and the card pictures.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { factoryPresetsOf, ownSoundIds } from '../src/presets/preset_lists.js';
import { patchToLoad } from '../src/presets/load_preset.js';
import { steppedPreset } from '../src/presets/preset_actions.js';
import { shownPresets } from '../src/presets/preset_browser.js';
import { pictureStrokes } from '../src/presets/preset_picture.js';

const FILE = fileURLToPath(new URL('../../presets/factory-presets.json', import.meta.url));
const FACTORY = factoryPresetsOf(JSON.parse(readFileSync(FILE, 'utf8')).presets);
const byName = (name) => FACTORY.find((preset) => preset.name === name);
const own = (id, fields = {}) => ({ sample: { id, name: id }, start: 0.2, end: 0.6, loop: false, gain: -3, pitch: 4, ...fields });
const FEEL_ID = 'sound-preset-feel-the-sunrise';
const WE_ID = 'sound-preset-we-are-the-dreamers';

describe('factory presets', () => {
  test('sixteen in five categories, every parameter present, the stored codings kept', () => {
    assert.equal(FACTORY.length, 16);
    assert.deepEqual([...new Set(FACTORY.map((preset) => preset.category))], ['voice', 'spectral', 'rhythmic', 'textures', 'fx']);
    assert.equal(FACTORY[0].name, 'Voice to Loop');
    assert.deepEqual([byName('Two Voices').patch.playMode, byName('Two Voices').patch.morph, byName('Two Voices').patch.sync], [1, 0, 1]);
    assert.deepEqual([byName('Hand Morph').patch.sync, byName('Hand Morph').patch.morph], [0, 0.5]);
    assert.deepEqual([byName('Upsweep Morph').patch.playMode, byName('Grain Mist').patch.attack, byName('Grain Mist').patch.width], [2, 800, 1.6]);
    assert.ok(Object.isFrozen(FACTORY[0].patch.sources[0]), 'the factory data cannot be edited by accident');
  });
});

describe('load preset', () => {
  const ids = (patch) => patch.sources.map((source) => source.sample && source.sample.id);

  test('"Two Voices" with an own sound in A keeps A whole and takes the rest from the preset', () => {
    const current = { sources: [own('file-a'), { sample: { id: FEEL_ID } }, { sample: { id: WE_ID } }], transitions: [{}, {}] };
    const patch = patchToLoad(current, byName('Two Voices'), true);
    assert.deepEqual(patch.sources[0], current.sources[0]);
    assert.notEqual(patch.sources[0], current.sources[0], 'a copy');
    assert.deepEqual(ids(patch), ['file-a', WE_ID]);
    assert.deepEqual([patch.transitions.length, patch.transitions[0].length, patch.transitions[0].type, patch.playMode], [1, 4, 0, 1]);
  });

  test('own sounds at positions past the preset\'s sources are appended, with copied transitions', () => {
    const current = { sources: [own('file-a'), { sample: { id: FEEL_ID } }, own('file-c'), null, own('file-e')] };
    const patch = patchToLoad(current, byName('Liquid Words'), true);
    assert.deepEqual(ids(patch), ['file-a', WE_ID, 'file-c', 'file-e']);
    assert.equal(patch.transitions.length, 3);
    assert.deepEqual(patch.transitions[2], patch.transitions[0]);
  });

  test('without own sounds, and for user presets, the stored patch loads as it is', () => {
    const builtIn = { sources: [{ sample: { id: FEEL_ID } }, { sample: { id: WE_ID } }] };
    assert.deepEqual(patchToLoad(builtIn, byName('Step Ladder'), true), JSON.parse(JSON.stringify(byName('Step Ladder').patch)));
    const user = { name: 'Mine', patch: { sources: [{ sample: { id: FEEL_ID } }] } };
    assert.deepEqual(patchToLoad({ sources: [own('file-a')] }, user, false), user.patch);
  });

  test('own sound ids: distinct, built-in ones left out', () => {
    assert.deepEqual(ownSoundIds({ sources: [own('file-a'), { sample: { id: FEEL_ID } }, own('file-a'), own('recording-1')] }), ['file-a', 'recording-1']);
  });
});

describe('stepping through factory and user presets', () => {
  const list = ['F1', 'F2', 'F3', 'U1', 'U2'].map((name) => ({ name }));
  for (const [name, direction, expected] of [
    ['F1', -1, 'U2'], ['U2', 1, 'F1'], ['F2', 1, 'F3'], ['F3', 1, 'U1'], ['unknown', 1, 'F1'], ['unknown', -1, 'U1'],
  ]) {
    test(`${direction > 0 ? '▶' : '◀'} from ${name} goes to ${expected}`, () => {
      assert.equal(steppedPreset(list, name, direction).name, expected);
    });
  }
  test('a repeated name steps from its first place', () => {
    assert.equal(steppedPreset([...list, { name: 'F2' }], 'F2', 1).name, 'F3');
  });
});

describe('shown cards', () => {
  const mine = [{ name: 'Evening Steps', category: 'voice' }, { name: 'Other', category: 'fx' }];
  test('a search looks at name and tag in every list, factory first, whatever the category', () => {
    assert.deepEqual(shownPresets('fx', ' steps ', FACTORY, []).map((preset) => preset.name), ['Step Ladder']);
    assert.deepEqual(shownPresets('mine', 'STEPS', FACTORY, mine).map((preset) => preset.name), ['Step Ladder', 'Evening Steps']);
    assert.deepEqual(shownPresets('voice', 'octave', FACTORY, mine).map((preset) => preset.name), ['Deep and High']);
  });
  test('without a search: the category\'s factory presets, or the user presets under mine', () => {
    assert.deepEqual(shownPresets('rhythmic', '  ', FACTORY, mine).map((preset) => preset.name), ['Sixteenth Switch', 'Step Ladder', 'Pulse Gate']);
    assert.deepEqual(shownPresets('mine', '', FACTORY, mine), mine);
  });
});

describe('card picture', () => {
  test('widths follow the raw lengths, every fourth table value, y inside the margins', () => {
    const strokes = pictureStrokes({ sources: [{}, {}, {}], transitions: [{ length: 1, smooth: 0 }, { length: 3, lengthUnit: 1, smooth: 0 }] }, 200, 34);
    assert.deepEqual(strokes.map((stroke) => [stroke.left, stroke.width]), [[0, 50], [50, 150]]);
    assert.deepEqual([strokes[0].from, strokes[0].to, strokes[1].to], ['#ff8f80', '#5ee6c8', '#b48cff']);
    assert.equal(strokes[0].points.length, 65);
    assert.deepEqual(strokes[0].points[0], [0, 31]);
    assert.deepEqual(strokes[1].points.at(-1), [200, 3]);
  });
  test('lengths summing to 0 count as 1', () => {
    const [stroke] = pictureStrokes({ transitions: [{ length: 0 }] }, 100, 34);
    assert.deepEqual([stroke.left, stroke.width, stroke.points.at(-1)[0]], [0, 0, 0]);
  });
});
