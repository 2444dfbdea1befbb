// The editor from the keyboard: Tab order, knobs as sliders sending the edits a drag sends, the
// canvases' keys, focus kept through renders, Escape, and dialogs that keep and give back the
// focus. The page runs on Playwright's clock.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, calls, clearCalls, dragBy, patchAfter } from './harness.mjs';
import { livePage as liveOnWallClock } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const livePage = (b) => liveOnWallClock(b, { clock: true });

// What has the focus: its accessible name (or text), and whether it is the control named.
const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element ? (element.getAttribute('aria-label') || element.textContent.trim()) : null;
});

// The parameter calls since the last clear, as [name, index, value].
async function parameterCalls(page) {
  return (await calls(page)).filter((c) => c.name === 'editParameter' || c.name === 'setParameterValue')
    .map(({ name, args }) => [name, ...args]);
}

const knob = (key) => `.knob[data-key="${key}"]`;

describe('Tab order', () => {
  test('Tab reaches every control in reading order', async () => {
    const page = await livePage(browser);
    // every control in document order, as the kit's focus rules see them
    const expected = await page.evaluate(() => [...document.querySelectorAll('button, input, select, textarea, [tabindex]')]
      .filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length && !e.closest('[hidden]')
        && getComputedStyle(e).visibility === 'visible')
      .map((e) => e.getAttribute('aria-label') || e.textContent.trim()));
    assert.ok(expected.length > 40, `${expected.length} controls`);
    for (const name of ['Morph', 'Mix', 'Width', 'Output', 'Attack', 'Release', 'Remove source C', 'Previous preset',
      'Start of source A', 'End of source C', 'Loop of source B']) {
      assert.ok(expected.includes(name), `${name} is reachable`);
    }
    assert.ok(expected.some((name) => name.startsWith('Morph timeline')) && expected.some((name) => name.startsWith('Shared curve')));
    const reached = [];
    for (let i = 0; i < expected.length; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await focused(page));
    }
    assert.deepEqual(reached, expected);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), expected.at(-2), 'Shift+Tab goes back');
    await page.context().close();
  });
});

describe('knobs as sliders', () => {
  test('each knob is a named slider whose value and text follow the keys', async () => {
    const page = await livePage(browser);
    const cases = [
      // knob, keys, value now, value text, min, max
      ['mix', [], '100', '100%', '0', '100'],
      ['mix', ['ArrowDown'], '99', '99%', '0', '100'],
      ['mix', ['PageDown'], '89', '89%', '0', '100'],
      ['mix', ['Shift+ArrowUp'], '89.1', '89%', '0', '100'],
      ['mix', ['Home'], '0', '0%', '0', '100'],
      ['width', ['End'], '200', '200%', '0', '200'],
      ['morph', ['ArrowRight', 'ArrowRight'], '2', '2.0%', '0', '100'],
      ['outputLevel', ['ArrowUp'], '0.5', '+0.5 dB', '-24', '6'],
      ['outputLevel', ['Shift+ArrowDown', 'Shift+ArrowDown'], '-0.5', '-0.5 dB', '-24', '6'],
      ['attack', ['End'], '2000', '2000 ms', '1', '2000'],
      ['release', ['Home'], '5', '5.0 ms', '5', '4000'],
    ];
    for (const [key, keys, now, text, min, max] of cases) {
      await page.locator(knob(key)).focus();
      for (const press of keys) await page.keyboard.press(press);
      const slider = await page.locator(knob(key)).evaluate((e) => ['role', 'aria-valuenow', 'aria-valuetext', 'aria-valuemin', 'aria-valuemax']
        .map((name) => e.getAttribute(name)));
      assert.deepEqual(slider, ['slider', now, text, min, max], `${key} after ${keys.join(' ') || 'nothing'}`);
    }
    const knobs = await page.locator('.knob').evaluateAll((all) => all.map((e) => [e.getAttribute('role'), e.getAttribute('aria-label')]));
    assert.deepEqual(knobs.slice(0, 6).map(([, name]) => name), ['Morph', 'Mix', 'Width', 'Output', 'Attack', 'Release']);
    assert.deepEqual(knobs.filter(([role, name]) => role !== 'slider' || !name), [], 'every knob is a named slider');
    await page.context().close();
  });

  test('a key sends the parameter edit a drag sends: begin, value, end 350 ms after the last', async () => {
    const page = await livePage(browser);
    const shape = (list) => list.map(([name, index, value]) => (name === 'editParameter' ? [name, index, value] : [name, index]));
    await page.clock.runFor(400);  // the gestures of the start-up push end
    await clearCalls(page);
    await dragBy(page, `${knob('mix')} .knob-dial`, 0, 20);
    await page.clock.runFor(400);
    const dragged = await parameterCalls(page);
    assert.deepEqual(shape(dragged), [['editParameter', 7, true], ['setParameterValue', 7], ['editParameter', 7, false]]);
    for (const [key, index] of [['morph', 0], ['mix', 7], ['width', 8], ['outputLevel', 9], ['attack', 5], ['release', 6]]) {
      await clearCalls(page);
      await page.locator(knob(key)).focus();
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowUp');
      await page.clock.runFor(349);
      const held = await parameterCalls(page);
      assert.deepEqual(shape(held), [['editParameter', index, true], ['setParameterValue', index], ['setParameterValue', index],
        ['setParameterValue', index]], `${key}: one gesture for three presses`);
      await page.clock.runFor(2);
      assert.deepEqual((await parameterCalls(page)).at(-1), ['editParameter', index, false]);
    }
    await page.context().close();
  });

  test('Enter opens the value popover with the field focused; Escape closes it and the knob has the focus again', async () => {
    const page = await livePage(browser);
    await page.locator(knob('width')).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'popover-number');
    await page.keyboard.type('50');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.popover').count(), 0);
    assert.equal(await focused(page), 'Width');
    assert.equal(await page.locator(knob('width')).getAttribute('aria-valuetext'), '50%');
    await page.context().close();
  });
});

describe('focus through renders', () => {
  test('a choice that renders the editor keeps the focus on the control that was used', async () => {
    const page = await livePage(browser);
    const cases = [
      // control, key that uses it, name it has after
      ['.type-choice .segment:has-text("Granular")', 'Enter', 'Granular'],
      ['.choice-row .segment:has-text("Free")', 'Space', 'Free'],
      ['.choice-row .segment:has-text("Once")', 'Enter', 'Once'],
      ['.curve-tab:has-text("A → B")', 'Enter', 'A → B'],
      ['.source-card[data-source="B"] .switch', 'Space', 'Loop of source B'],
      ['.pill[data-key="keysTranspose"]', 'Enter', 'Keys transpose'],
      ['.preview-switch', 'Enter', 'Preview presets'],
      ['.shape-button:has-text("Steps")', 'Enter', 'Steps'],
      ['.add-source', 'Enter', 'Add a source'],
    ];
    for (const [selector, key, name] of cases) {
      await page.locator(selector).first().focus();
      await page.keyboard.press(key);
      assert.equal(await focused(page), name, selector);
      assert.equal(await page.evaluate(() => document.activeElement.matches(':focus-visible')), true, `${selector} shows its ring`);
    }
    assert.equal(await page.locator('.type-choice .segment[aria-pressed="true"]').textContent(), 'Granular');
    assert.equal(await page.locator('.choice-row .segment[aria-pressed="true"]').allTextContents().then((t) => t.join()), 'Free,Once');
    // a render from outside (the host sets a parameter) keeps it too
    await page.locator(knob('release')).focus();
    await page.clock.runFor(800);
    await page.evaluate(() => window.parameterChanged(1, 0));
    await page.clock.runFor(100);
    assert.equal(await page.locator('.choice-row .segment[aria-pressed="true"]').first().textContent(), 'Sync to song');
    assert.equal(await focused(page), 'Release');
    // removing a source leaves the focus in the Sources row
    await page.locator('.card-remove[aria-label="Remove source D"]').focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.source-card').count(), 3);
    assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('.morphsourcessection'))), true);
    await page.context().close();
  });
});

describe('canvases from the keyboard', () => {
  test('timeline: the arrows select a transition and change its length; the focus stays on the timeline', async () => {
    const page = await livePage(browser);
    const timeline = page.locator('.timeline');
    assert.equal(await timeline.getAttribute('aria-label'), 'Morph timeline: 2 transitions, none selected');
    await timeline.focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.locator('.curve-tab.on').textContent(), 'A → B');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.locator('.curve-tab.on').textContent(), 'B → C');
    assert.equal(await focused(page), 'Morph timeline: B → C selected, 4 bars');
    let patch = await patchAfter(page, async () => { await page.keyboard.press('ArrowUp'); await page.keyboard.press('PageUp'); });
    assert.deepEqual(patch.transitions.map((t) => t.length), [4, 5.25]);
    await page.keyboard.press('Home');
    patch = await patchAfter(page, async () => { for (let i = 0; i < 6; ++i) await page.keyboard.press('PageDown'); });
    assert.deepEqual(patch.transitions.map((t) => t.length), [0.25, 5.25], 'never below a quarter');
    assert.equal(await focused(page), 'Morph timeline: A → B selected, 0.25 bars');
    await page.context().close();
  });

  test('curve editor: Page Down selects the next point, the arrows move it between its neighbours, Delete and Insert', async () => {
    const page = await livePage(browser);
    const curve = page.locator('.curve-editor');
    await curve.focus();
    assert.equal(await focused(page), 'Shared curve: point 1 of 3, 0% across at 0%');
    await page.keyboard.press('PageDown');
    assert.equal(await focused(page), 'Shared curve: point 2 of 3, 50% across at 50%');
    let patch = await patchAfter(page, async () => {
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('Shift+ArrowUp');
      await page.keyboard.press('ArrowLeft');
    });
    assert.deepEqual(patch.allCurve[1].slice(0, 2), [495, 0.56]);
    patch = await patchAfter(page, async () => { await page.keyboard.press('End'); for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight'); });
    assert.equal(patch.allCurve[2][0], 999, 'the last point stops at 999');
    patch = await patchAfter(page, async () => { await page.keyboard.press('Home'); await page.keyboard.press('Insert'); });
    assert.deepEqual(patch.allCurve.map(([x]) => x), [0, 250, 495, 999]);
    patch = await patchAfter(page, () => page.keyboard.press('Delete'));
    assert.deepEqual(patch.allCurve.map(([x]) => x), [0, 495, 999]);
    assert.equal(await focused(page), 'Shared curve: point 2 of 3, 50% across at 56%');
    await page.context().close();
  });

  test('region handles: Start and End are sliders over the sound that move the handles', async () => {
    const page = await livePage(browser);
    const start = page.locator('.source-card[data-source="A"] .time-start');
    await start.focus();
    let patch = await patchAfter(page, () => page.keyboard.press('ArrowRight'));
    assert.equal(patch.sources[0].start, 0.01);
    assert.equal(await start.getAttribute('aria-valuenow'), '1');
    patch = await patchAfter(page, () => page.keyboard.press('End'));
    assert.ok(Math.abs(patch.sources[0].start - (patch.sources[0].end - 0.01)) < 1e-9, JSON.stringify(patch.sources[0]));
    assert.match(await start.getAttribute('aria-valuetext'), /^\d+\.\d s$/);
    assert.equal(await focused(page), 'Start of source A');
    await page.context().close();
  });
});

describe('dialogs and popovers', () => {
  test('the Save dialog keeps Tab inside, Escape closes it and Save has the focus again', async () => {
    const page = await livePage(browser);
    await page.locator('.save-button').focus();
    await page.keyboard.press('Enter');
    const inDialog = () => page.evaluate(() => Boolean(document.activeElement.closest('.dialog')));
    const names = [];
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.press('Tab');
      assert.equal(await inDialog(), true, `Tab ${i + 1} stays inside`);
      names.push(await focused(page));
    }
    assert.deepEqual(names, ['Save', 'Cancel', '', 'Save'], 'field, Save, Cancel and round again');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'Cancel', 'Shift+Tab goes round backwards');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.shade').count(), 0);
    assert.equal(await focused(page), 'Save');
    await page.context().close();
  });

  test('the preset popover closes with Escape and gives the focus back to the preset name', async () => {
    const page = await livePage(browser);
    await page.locator('.preset-name').focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('.preset-popover').count(), 1);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.popover').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'preset-name');
    await page.context().close();
  });
});
