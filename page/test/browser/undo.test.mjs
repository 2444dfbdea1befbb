// Undo and redo as a user does them: the header buttons and the shortcut keys, one step per
// gesture, each undo written as an edit is. The page runs on Playwright's clock.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, calls, clearCalls, decoded, greet, knobText, nativeParameter, openPage, waitForCall } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const isSettingsWrite = (c) => c.name === 'setState' && c.args[0] === 'settings';
const undoButton = (page) => page.locator('.history-button[aria-label="Undo"]');
const redoButton = (page) => page.locator('.history-button[aria-label="Redo"]');

// The settings text written after what was done since the calls were last cleared; clears them.
async function written(page) {
  await page.clock.runFor(130);
  const all = await waitForCall(page, isSettingsWrite);
  await clearCalls(page);
  return decoded(all.filter(isSettingsWrite).at(-1).args[1]);
}

// The page greeted, with the settings text of its first state write.
async function startedPage() {
  const page = await openPage(browser, { clock: true });
  await greet(page);
  await page.clock.runFor(200);
  return { page, first: await written(page) };
}

async function curvePoint(page, x, value) {
  const box = await page.locator('.curve-editor').boundingBox();
  return { x: box.x + (x / 1000) * box.width, y: box.y + 2 + (1 - value) * (box.height - 4) };
}

async function drag(page, from, to, steps) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

describe('undo and redo', () => {
  test('a type change, a knob drag, a curve edit and a preset load each undo and redo to the very settings text', async () => {
    const { page, first } = await startedPage();
    assert.equal(await undoButton(page).isDisabled(), true);
    assert.equal(await redoButton(page).isDisabled(), true);
    const gestures = [
      ['type change', () => page.locator('.transition-fields .segment', { hasText: 'Granular' }).click()],
      ['knob drag', async () => {
        const box = await page.locator('.knob[data-key="width"] .knob-dial').boundingBox();
        const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        await drag(page, at, { x: at.x + 60, y: at.y }, 12);
      }],
      ['curve edit', async () => drag(page, await curvePoint(page, 500, 0.5), await curvePoint(page, 400, 0.8), 8)],
      ['preset load', () => page.locator('.preset-display .step[title="next preset"]').click()],
    ];
    let before = first;
    for (const [name, gesture] of gestures) {
      await gesture();
      const edited = await written(page);
      assert.notEqual(edited, before, `${name} changed the settings`);
      assert.equal(await undoButton(page).isEnabled(), true, name);

      await page.keyboard.press('Control+z');
      assert.equal(await written(page), before, `${name}: Ctrl+Z`);
      assert.equal(await redoButton(page).isEnabled(), true, name);
      await page.keyboard.press('Control+Shift+z');
      assert.equal(await written(page), edited, `${name}: Ctrl+Shift+Z`);
      await undoButton(page).click();
      assert.equal(await written(page), before, `${name}: the Undo button`);
      await page.keyboard.press('Control+y');
      assert.equal(await written(page), edited, `${name}: Ctrl+Y`);
      await undoButton(page).click();
      await written(page);
      await redoButton(page).click();
      assert.equal(await written(page), edited, `${name}: the Redo button`);
      assert.equal(await redoButton(page).isDisabled(), true, name);
      before = edited;
    }
    assert.equal(await page.locator('.preset-name').textContent(), 'Two Voices');
    for (let k = 0; k < gestures.length; ++k) await undoButton(page).click();
    assert.equal(await written(page), first, 'four undos go back to the start');
    assert.equal(await page.locator('.preset-name').textContent(), 'Voice to Loop', 'the name and the edited mark come back too');
    assert.equal(await undoButton(page).isDisabled(), true);
    await page.context().close();
  });

  test('an undo is written as an edit: parameters at once, the states 120 ms later', async () => {
    const { page } = await startedPage();
    const box = await page.locator('.knob[data-key="mix"] .knob-dial').boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await drag(page, at, { x: at.x, y: at.y + 90 }, 6);
    await written(page);
    await page.keyboard.press('Control+z');
    const sent = (await calls(page)).filter((c) => c.name === 'setParameterValue');
    assert.deepEqual(sent.at(-1).args, [7, 1], 'Mix goes back to 100 % at once');
    await page.clock.runFor(110);
    assert.equal((await calls(page)).filter(isSettingsWrite).length, 0);
    assert.match(await written(page), /\nparam mix 1\n/);
    await page.context().close();
  });

  test('host automation is no step; shortcuts leave text fields alone', async () => {
    const { page } = await startedPage();
    await page.clock.runFor(800);  // past the echo time of the page's own first parameter push
    await nativeParameter(page, 7, 0.25);
    await page.clock.runFor(200);
    assert.equal(await knobText(page, 'mix'), '25%');
    assert.equal(await undoButton(page).isDisabled(), true, 'a value from the host is nothing to undo');
    await page.locator('.transition-fields .segment', { hasText: 'Vocoder' }).click();
    await written(page);

    await page.locator('.tab', { hasText: 'Presets' }).click();
    const search = page.locator('.preset-search');
    await search.click();
    await page.keyboard.type('ste');
    await page.keyboard.press('Control+z');
    await page.clock.runFor(200);
    assert.equal((await calls(page)).filter(isSettingsWrite).length, 0, 'Ctrl+Z in the search field undoes no edit');
    assert.equal(await undoButton(page).isEnabled(), true);

    await page.locator('.tab', { hasText: 'Morph' }).click();
    await page.keyboard.press('Control+z');
    const text = await written(page);
    assert.match(text, /\nparam mix 0\.25\n/, 'the host\'s value stays');
    assert.match(text, /\ntransition 4 1 /, 'the type is Spectral again');
    await page.context().close();
  });
});
