// The playing controls (Voices, Glide, Bend range, MPE) and the play marks of every sounding voice.
// The page runs on Playwright's clock.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, calls, clearCalls, decoded, dragBy, knobText, nativeState, waitForCall } from './harness.mjs';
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

// The play marks drawn on a canvas: the columns (layout pixels) where ivory marks stand in the
// given row, read from the canvas's pixels.
function markColumns([selector, row]) {
  const canvas = document.querySelector(selector);
  const ratio = canvas.width / canvas.clientWidth;
  const y = Math.round(row * ratio);
  const pixels = canvas.getContext('2d').getImageData(0, y, canvas.width, 1).data;
  const columns = [];
  for (let x = 0; x < canvas.width; ++x) {
    const [r, g, b] = pixels.subarray(x * 4, x * 4 + 3);
    if (r > 225 && g > 215 && b > 195) columns.push(Math.round(x / ratio));
  }
  // one entry per mark: neighbouring columns are the same mark
  return columns.filter((x, i) => i === 0 || x - columns[i - 1] > 3);
}

// The columns (layout pixels) of a canvas row that differ from the same row in `before` (its
// pixels as this returns them with no columns given), grouped into one entry per mark.
function changedColumns([selector, row, before]) {
  const canvas = document.querySelector(selector);
  const ratio = canvas.width / canvas.clientWidth;
  const pixels = Array.from(canvas.getContext('2d').getImageData(0, Math.round(row * ratio), canvas.width, 1).data);
  if (!before) return pixels;
  const columns = [];
  for (let x = 0; x < canvas.width; ++x) {
    if ([0, 1, 2].some((c) => Math.abs(pixels[x * 4 + c] - before[x * 4 + c]) > 8)) columns.push(Math.round(x / ratio));
  }
  return columns.filter((x, i) => i === 0 || x - columns[i - 1] > 3);
}

describe('play marks', () => {
  const monitor = (voices, extra = {}) => JSON.stringify({
    playing: voices.length > 0, position: voices.length ? voices.at(-1).position : -1,
    amount: voices.length ? voices.at(-1).amount : 0, segment: voices.length ? voices.at(-1).segment : 0,
    left: 0.1, right: 0.1, voices, ...extra,
  });

  test('a monitor with three voices draws three marks on the timeline and the curve; silence leaves none; an old monitor one', async () => {
    const page = await livePage(browser, { clock: true });
    const width = await page.locator('.timeline').evaluate((canvas) => canvas.clientWidth);
    const voices = [0.1, 0.35, 0.8].map((position) => ({ position, amount: 0.5, segment: position < 0.5 ? 0 : 1 }));
    const marksAt = async (message) => {
      await nativeState(page, 'windowMonitor', message);
      await page.clock.runFor(40);
      return page.evaluate(markColumns, ['.timeline', 15]);
    };
    const three = await marksAt(monitor(voices));
    assert.equal(three.length, 3, JSON.stringify(three));
    three.forEach((x, i) => assert.ok(Math.abs(x - voices[i].position * width) <= 6, `${x} for ${voices[i].position * width}`));
    assert.deepEqual(await marksAt(monitor([])), [], 'the marks are gone when the voices are');
    const old = JSON.stringify({ playing: true, position: 0.6, amount: 0.2, segment: 1, left: 0, right: 0 });
    assert.equal((await marksAt(old)).length, 1, 'a monitor without a voice list draws its one position');

    // the curve editor: every voice over the shared curve, only A → B's over A → B's own
    const linesAt = async (message) => {
      await nativeState(page, 'windowMonitor', monitor([]));
      await page.clock.runFor(40);
      const before = await page.evaluate(changedColumns, ['.curve-editor', 8]);
      await nativeState(page, 'windowMonitor', message);
      await page.clock.runFor(40);
      return page.evaluate(changedColumns, ['.curve-editor', 8, before]);
    };
    const curveWidth = await page.locator('.curve-editor').evaluate((canvas) => canvas.clientWidth);
    const all = await linesAt(monitor(voices));
    assert.equal(all.length, 3, JSON.stringify(all));
    [0.2, 0.6, 0.7].forEach((share, i) => assert.ok(Math.abs(all[i] - share * curveWidth) <= 2, `${all[i]} for ${share * curveWidth}`));
    await page.locator('.curve-tab', { hasText: 'A → B' }).click();
    assert.equal((await linesAt(monitor(voices))).length, 2, 'the voice in B → C draws no line over A → B');
    await page.context().close();
  });
});
