// The playing controls (Voices, Glide, Bend range, MPE) and the play marks of every sounding voice.
// The page runs on Playwright's clock.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, calls, clearCalls, decoded, dragBy, knobText, waitForCall } from './harness.mjs';
import { livePage } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const dial = (key) => `.knob[data-key="${key}"] .knob-dial`;
const isSettingsWrite = (c) => c.name === 'setState' && c.args[0] === 'settings';

// The settings text of the next state write after the edits made so far.
async function writtenSettings(page) {
  await page.clock.runFor(130);
  const all = await waitForCall(page, isSettingsWrite);
  return decoded(all.filter(isSettingsWrite).at(-1).args[1]);
}

describe('playing controls', () => {
  test('Voices, Glide, Bend range and MPE reach the settings text; Glide shows only with Mono; no host parameter moves', async () => {
    const page = await livePage(browser, { clock: true });
    const glideShown = () => page.locator('.knob[data-key="glide"]').isVisible();
    assert.equal(await knobText(page, 'voices'), '8', 'the first preset plays eight voices');
    assert.equal(await glideShown(), false);
    assert.match(await page.locator('.knob[data-key="voices"]').getAttribute('title'), /Mono: one line/);

    await dragBy(page, dial('voices'), -300);
    assert.equal(await knobText(page, 'voices'), 'Mono');
    assert.equal(await glideShown(), true, 'Mono shows Glide');
    await dragBy(page, dial('glide'), 90);
    assert.equal(await knobText(page, 'glide'), '141 ms');
    await dragBy(page, dial('bendRange'), 75);
    assert.equal(await knobText(page, 'bendRange'), '±12 st');
    await page.locator('.pill[data-key="mpe"]').click();
    assert.equal(await page.locator('.pill[data-key="mpe"]').getAttribute('aria-pressed'), 'true');

    const lines = (await writtenSettings(page)).split('\n');
    assert.deepEqual(lines.slice(10, 12), ['voices 1', 'bendRange 12']);
    assert.equal(lines[12], 'mpe 1');
    assert.match(lines[13], /^glide 141\.\d+$/);
    assert.match(lines[14], /^source /);
    const parameterCalls = (await calls(page)).filter((c) => c.name === 'setParameterValue');
    assert.deepEqual(parameterCalls, [], 'the play values are no host parameters');

    await clearCalls(page);
    await dragBy(page, dial('voices'), 48);
    assert.equal(await knobText(page, 'voices'), '5');
    assert.equal(await glideShown(), false);
    assert.equal((await writtenSettings(page)).split('\n')[10], 'voices 5');
    await page.context().close();
  });
});
