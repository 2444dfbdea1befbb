// Presets in the real page: loading keeps own sounds, ◀ ▶ across both lists, the popover, the
// Presets page search, saving, deleting and the keepsample messages.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, greet, messages, clearCalls, base64Text, decoded, nativeState, factoryPreset } from './harness.mjs';
import { burstFile, dropOn, fileFor, livePage, nextStateWrite, toastText } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const FEEL = { id: 'sound-preset-feel-the-sunrise', file: 'feel-the-sunrise.wav', name: 'Feel the sunrise' };
const WE = { id: 'sound-preset-we-are-the-dreamers', file: 'we-are-the-dreamers.wav', name: 'We are the dreamers' };
const KEY = 'pellaryTolvanePresets';

const userPreset = (name, extra = {}) => ({ name, category: 'voice', patch: { sources: [{ sample: FEEL }, { sample: WE }], transitions: [{ length: 2 }] }, ...extra });
const storageWith = (presets) => `${KEY}\t${base64Text(JSON.stringify(presets))}`;

// The user preset list of the last "plugin store" of it.
async function storedPresets(page) {
  const stores = (await messages(page)).filter((text) => text.startsWith(`plugin store ${KEY}|`));
  return JSON.parse(decoded(stores.at(-1).split('|')[1]));
}

// Runs the action and returns the state write that follows it.
async function writeAfter(page, action) {
  await clearCalls(page);
  await action();
  return nextStateWrite(page);
}

async function dropSound(page, letter, name) {
  const path = burstFile(`${name}.wav`, 48000, 100, 4800, 100, 0.5);
  return (await writeAfter(page, () => dropOn(page, `.source-card[data-source="${letter}"]`, [fileFor(path, `${name}.wav`, 'audio/wav')]))).patch;
}

async function pickFromPopover(page, name) {
  await page.locator('.preset-name').click();
  await page.locator('.preset-popover-item', { hasText: name }).click();
}

describe('loading a factory preset keeps own sounds', () => {
  test('"Two Voices" keeps the imported sound of A with its region, gain and pitch', async () => {
    const page = await livePage(browser);
    await dropSound(page, 'A', 'Kick');
    await page.locator('.source-card[data-source="A"] .pitch-select').focus();
    const before = (await writeAfter(page, () => page.locator('.source-card[data-source="A"] .pitch-select').selectOption('5'))).patch.sources[0];
    const { patch } = await writeAfter(page, () => pickFromPopover(page, 'Two Voices'));
    assert.deepEqual(patch.sources[0], before);
    assert.equal(patch.sources[0].pitch, 5);
    assert.deepEqual(patch.sources.slice(1).map((source) => source.sample.id), [WE.id]);
    assert.deepEqual([patch.transitions.length, patch.transitions[0].length, patch.transitions[0].type, patch.playMode], [1, 4, 0, 1]);
    assert.equal(await page.locator('.preset-name').textContent(), 'Two Voices');
    assert.equal(await page.locator('.popover').count(), 0);
    await page.context().close();
  });

  test('a two-source preset with own sounds in A and C gives A (own), B (preset), C (own)', async () => {
    const page = await livePage(browser);
    await dropSound(page, 'A', 'First');
    const dropped = await dropSound(page, 'C', 'Third');
    const { patch } = await writeAfter(page, () => pickFromPopover(page, 'Liquid Words'));
    assert.deepEqual(patch.sources.map((source) => source.sample.name), ['First', WE.name, 'Third']);
    assert.deepEqual(patch.sources[2], dropped.sources[2]);
    const second = factoryPreset('Liquid Words').patch.sources[1];
    assert.deepEqual([patch.sources[1].start, patch.sources[1].end], [second.start, second.end]);
    assert.equal(patch.transitions.length, 2);
    assert.deepEqual(patch.transitions[1], patch.transitions[0], 'the appended source got a copy of the last transition');
    await page.context().close();
  });

  test('a user preset loads exactly as stored, built-in sounds included', async () => {
    const stored = userPreset('Stored Pair', { patch: { mix: 0.4, sources: [{ sample: WE, start: 0.2, end: 0.9, loop: false, gain: -3, pitch: 2 }, { sample: FEEL }], transitions: [{ length: 3, type: 2 }] } });
    const page = await openPage(browser);
    await greet(page, { storage: storageWith([stored]) });
    await nextStateWrite(page);
    const { patch } = await writeAfter(page, () => pickFromPopover(page, 'Stored Pair'));
    // the editor fills what the stored patch leaves out (defaults, the shared curve) in place
    assert.deepEqual(patch.sources, [stored.patch.sources[0], { sample: FEEL, start: 0, end: 1, loop: true, gain: 0, pitch: 0 }]);
    assert.deepEqual([patch.mix, patch.transitions.length, patch.transitions[0].length, patch.transitions[0].type], [0.4, 1, 3, 2]);
    assert.deepEqual(patch.allCurve, [[0, 0, 0], [1000, 1, 0]], 'nothing of the former patch stays');
    await page.context().close();
  });
});

describe('stepping and the popover', () => {
  test('◀ ▶ wrap across the factory and the user presets', async () => {
    const page = await openPage(browser);
    await greet(page, { storage: storageWith([userPreset('Mine One'), userPreset('Mine Two')]) });
    const name = () => page.locator('.preset-name').textContent();
    const previous = page.locator('.preset-display .step').first();
    const next = page.locator('.preset-display .step').last();
    await previous.click();
    assert.equal(await name(), 'Mine Two', '◀ on the first factory preset goes to the last user preset');
    await previous.click();
    assert.equal(await name(), 'Mine One');
    await next.click();
    await next.click();
    assert.equal(await name(), 'Voice to Loop', '▶ on the last user preset goes to the first factory preset');
    await next.click();
    assert.equal(await name(), 'Two Voices');
    await page.context().close();
  });

  test('the popover groups My presets and the categories, lights the current one and opens the Presets page', async () => {
    const page = await openPage(browser);
    await greet(page, { storage: storageWith([userPreset('Mine One')]) });
    await page.locator('.preset-name').click();
    assert.deepEqual(await page.locator('.preset-popover-group').allTextContents(), ['My presets', 'Voice', 'Spectral', 'Rhythmic', 'Textures', 'FX']);
    assert.equal(await page.locator('.preset-popover-item').count(), 17);
    assert.deepEqual(await page.locator('.preset-popover-item.on').allTextContents(), ['Voice to Loop']);
    await page.locator('.preset-name').click();
    assert.equal(await page.locator('.popover').count(), 0, 'a second click closes it');
    await page.locator('.preset-name').click();
    await page.locator('.preset-popover-all').click();
    assert.equal(await page.locator('.tab.on').textContent(), 'Presets');
    assert.equal(await page.locator('.preset-category.on').textContent(), 'Voice');
    await page.context().close();
  });
});

describe('the Presets page', () => {
  const cardNames = (page) => page.locator('.preset-card-name').allTextContents();

  test('categories, search by name and tag, and the empty texts', async () => {
    const page = await openPage(browser);
    await greet(page);
    await page.locator('.tab[data-page="presets"]').click();
    assert.deepEqual(await page.locator('.preset-category').allTextContents(), ['Voice', 'Spectral', 'Rhythmic', 'Textures', 'FX']);
    assert.deepEqual(await cardNames(page), ['Voice to Loop', 'Two Voices', 'Speaking Through', 'Deep and High']);
    assert.equal(await page.locator('.preset-card.current .preset-card-name').textContent(), 'Voice to Loop');
    await page.locator('.preset-category', { hasText: 'FX' }).click();
    assert.deepEqual(await cardNames(page), ['Upsweep Morph', 'Glitch Swap', 'Hand Morph']);
    await page.locator('.preset-search').fill('  STEPS ');
    assert.deepEqual(await cardNames(page), ['Step Ladder']);
    assert.equal(await page.locator('.preset-category.outlined').textContent(), 'FX');
    await page.locator('.preset-search').fill('no such sound');
    assert.equal(await page.locator('.preset-none').textContent(), 'No preset with that name.');
    await page.locator('.preset-category', { hasText: 'Textures' }).click();
    assert.equal(await page.locator('.preset-search').inputValue(), '', 'a category click clears the search');
    assert.deepEqual(await cardNames(page), ['Grain Mist', 'Choir Haze', 'Sand Voice']);
    await page.locator('.preset-card', { hasText: 'Sand Voice' }).click();
    assert.equal(await page.locator('.preset-name').textContent(), 'Sand Voice');
    assert.equal(await page.locator('.preset-card.current .preset-card-name').textContent(), 'Sand Voice');
    const heights = await page.locator('.preset-picture').evaluateAll((canvases) => canvases.map((canvas) => canvas.clientHeight));
    assert.deepEqual(heights, [34, 34, 34]);
    await page.context().close();
  });

  test('saving twice under one name keeps one preset; the ✕ deletes after Yes', async () => {
    const page = await livePage(browser);
    await dropSound(page, 'B', 'Snare');
    await clearCalls(page);
    for (const round of [1, 2]) {
      await page.locator('.save-button').click();
      assert.equal(await page.locator('.dialog-title').textContent(), 'Save as your own preset');
      assert.equal(await page.locator('.dialog input').inputValue(), round === 1 ? 'Voice to Loop' : 'Evening');
      await page.locator('.dialog input').fill('  Evening ');
      await page.locator('.dialog .button', { hasText: 'Save' }).click();
      assert.equal(await toastText(page), 'Saved the Tolvane preset "Evening"');
    }
    const list = await storedPresets(page);
    assert.deepEqual(list.map((preset) => [preset.name, preset.category]), [['Evening', 'voice']]);
    assert.equal(list[0].patch.sources[1].sample.name, 'Snare');
    const keeps = (await messages(page)).filter((text) => text.startsWith('plugin keepsample '));
    assert.deepEqual(keeps, [1, 2].map(() => `plugin keepsample ${list[0].patch.sources[1].sample.id}`), 'one keepsample a save');
    assert.equal(await page.locator('.preset-name').textContent(), 'Evening');

    await page.locator('.tab[data-page="presets"]').click();
    await page.locator('.preset-category', { hasText: 'My presets' }).click();
    assert.deepEqual(await page.locator('.preset-card-name').allTextContents(), ['Evening']);
    await page.locator('.preset-delete').click();
    assert.equal(await page.locator('.dialog-title').textContent(), 'Delete the preset "Evening"?');
    await page.locator('.dialog .button', { hasText: 'Yes' }).click();
    assert.deepEqual(await storedPresets(page), []);
    assert.equal(await page.locator('.preset-none').textContent(), 'No presets here yet.');
    await page.context().close();
  });

  test('a store the native side could not write says so, and the list stays as it is', async () => {
    const page = await livePage(browser);
    await page.locator('.save-button').click();
    await page.locator('.dialog input').fill('Night');
    await page.locator('.dialog .button', { hasText: 'Save' }).click();
    assert.deepEqual((await storedPresets(page)).map((preset) => preset.name), ['Night']);
    // another entry that could not be stored is no word about the presets
    await nativeState(page, 'windowStoreFailed', 'pellaryTolvaneScale');
    assert.equal(await toastText(page), 'Saved the Tolvane preset "Night"');
    await nativeState(page, 'windowStoreFailed', KEY);
    assert.equal(await toastText(page), 'Could not save the preset: the data folder is full or not writable');
    await page.locator('.tab[data-page="presets"]').click();
    await page.locator('.preset-category', { hasText: 'My presets' }).click();
    assert.deepEqual(await page.locator('.preset-card-name').allTextContents(), ['Night']);
    // the next save stores the whole list again
    await page.locator('.save-button').click();
    await page.locator('.dialog input').fill('Dawn');
    await page.locator('.dialog .button', { hasText: 'Save' }).click();
    assert.deepEqual((await storedPresets(page)).map((preset) => preset.name), ['Night', 'Dawn']);
    await page.context().close();
  });

  test('an empty name or Cancel saves nothing', async () => {
    const page = await livePage(browser);
    await page.locator('.save-button').click();
    await page.locator('.dialog input').fill('   ');
    await page.keyboard.press('Enter');
    await page.locator('.save-button').click();
    await page.locator('.dialog .button', { hasText: 'Cancel' }).click();
    assert.deepEqual((await messages(page)).filter((text) => text.startsWith('plugin store ')), []);
    await page.context().close();
  });

  test('at windowStart the slot sounds that user presets use are kept, once each', async () => {
    const mine = userPreset('Own', { patch: { sources: [{ sample: { id: 'file-a', name: 'A' } }, { sample: { id: 'file-a', name: 'A' } }, { sample: { id: 'file-b', name: 'B' } }, { sample: FEEL }] } });
    const page = await openPage(browser);
    await greet(page, { storage: storageWith([mine, userPreset('Other')]), slots: `file-b|${FEEL.id}|file-a||||file-z|` });
    assert.deepEqual((await messages(page)).filter((text) => text.startsWith('plugin keepsample')),
      ['plugin keepsample file-a', 'plugin keepsample file-b']);
    await page.context().close();
  });
});

describe('the preview switch', () => {
  test('a click stores the opposite and changes the icon and tooltip', async () => {
    const page = await openPage(browser);
    await greet(page);
    assert.equal(await page.locator('.preview-switch').textContent(), '🔊');
    await page.locator('.preview-switch').click();
    assert.equal(await page.locator('.preview-switch').textContent(), '🔇');
    assert.match(await page.locator('.preview-switch').getAttribute('title'), /^Preview off: picking a preset stays silent/);
    assert.ok((await messages(page)).includes(`plugin store pellaryPresetPreview|${base64Text('off')}`));
    await page.context().close();
  });
});
