// Knob gestures, the value popover and the note player.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, messages, clearCalls, nativeState, dragBy, tap, knobText } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const dial = (key) => `.knob[data-key="${key}"] .knob-dial`;

describe('knob', () => {
  test('drags: 3 px changes nothing, right raises, Shift moves 800/180 times more finely', async () => {
    const page = await openPage(browser, { clock: true });
    const cases = [
      // dx, dy, shift, expected Width text (Width 0 … 2 starts at 100%)
      [3, 0, false, '100%'],
      [2, -2, false, '104%'],
      [40, 0, false, '144%'],
      [40, 0, true, '110%'],
      [0, 40, false, '56%'],
    ];
    for (const [dx, dy, shift, expected] of cases) {
      await page.evaluate(() => {});
      if (shift) await page.keyboard.down('Shift');
      await dragBy(page, dial('width'), dx, dy);
      if (shift) await page.keyboard.up('Shift');
      assert.equal(await knobText(page, 'width'), expected, `drag ${dx}, ${dy}${shift ? ' with Shift' : ''}`);
      await tap(page, dial('width'));
      await page.clock.runFor(100);
      await tap(page, dial('width'));
      await page.clock.runFor(400);
      assert.equal(await knobText(page, 'width'), '100%', 'double tap restores the default');
    }
    await page.context().close();
  });

  test('Output: steps of 0.5 dB; a double tap sets 0 dB without a popover; a single tap opens it after 240 ms', async () => {
    const page = await openPage(browser, { clock: true });
    await dragBy(page, dial('outputLevel'), -36);
    assert.equal(await knobText(page, 'outputLevel'), '-6.0');
    await tap(page, dial('outputLevel'));
    await page.clock.runFor(150);
    await tap(page, dial('outputLevel'));
    await page.clock.runFor(600);
    assert.equal(await knobText(page, 'outputLevel'), '0.0');
    assert.equal(await page.locator('.popover').count(), 0);
    await page.clock.runFor(400);
    await tap(page, dial('outputLevel'));
    await page.clock.runFor(239);
    assert.equal(await page.locator('.popover').count(), 0);
    await page.clock.runFor(2);
    assert.equal(await page.locator('.popover-title').textContent(), 'Output Output');
    assert.equal(await page.locator('.popover-label').textContent(), 'Value (dB)');
    await page.context().close();
  });

  test('value texts and arcs: Attack at share 0.5 reads 45 ms; Output at -24 dB arcs to the 0 dB point', async () => {
    const page = await openPage(browser, { clock: true });
    await dragBy(page, dial('attack'), 0, 90);
    await dragBy(page, dial('attack'), 90, 0);
    assert.equal(await knobText(page, 'attack'), '45 ms');
    await dragBy(page, dial('outputLevel'), -200);
    assert.equal(await knobText(page, 'outputLevel'), '-24.0');
    const arc = await page.locator(`${dial('outputLevel')} .knob-arc`).getAttribute('d');
    const track = await page.locator(`${dial('outputLevel')} .knob-track`).getAttribute('d');
    assert.equal(arc.split(' A ')[0], track.split(' A ')[0], 'the arc starts at the lower-left end of the track');
    const end = arc.split(' ').slice(-2).map(Number);
    const angle = ((135 + 270 * 0.8) * Math.PI) / 180;
    assert.ok(Math.abs(end[0] - (50 + 38 * Math.cos(angle))) < 0.01 && Math.abs(end[1] - (50 + 38 * Math.sin(angle))) < 0.01);
    assert.match(arc, / 1 1 /, 'an arc over 180 degrees sets the large-arc flag');
    await page.context().close();
  });
});

describe('value popover', () => {
  async function openFor(page, key) {
    await tap(page, dial(key));
    await page.clock.runFor(300);
    return page.evaluate((k) => {
      const sheet = document.querySelector('.sheet').getBoundingClientRect();
      const knob = document.querySelector(`.knob[data-key="${k}"]`).getBoundingClientRect();
      const box = document.querySelector('.popover');
      const z = sheet.width / document.querySelector('.sheet').offsetWidth;
      return {
        top: parseFloat(box.style.top), left: parseFloat(box.style.left),
        wantTop: Math.max(6, Math.min(knob.bottom - sheet.top + 4, sheet.height - box.offsetHeight * z - 6)) / z,
        wantLeft: Math.max(6, Math.min(sheet.width - box.offsetWidth * z - 6, knob.left - sheet.left - 40)) / z,
        freeTop: (knob.bottom - sheet.top + 4) / z, freeLeft: (knob.left - sheet.left - 40) / z,
      };
    }, key);
  }

  test('placement under the knob, kept inside the sheet', async () => {
    const page = await openPage(browser, { clock: true });
    const morph = await openFor(page, 'morph');
    assert.ok(Math.abs(morph.top - morph.freeTop) < 0.5 && Math.abs(morph.left - morph.freeLeft) < 0.5, JSON.stringify(morph));
    assert.equal(await page.locator('.popover-title').textContent(), 'Morph Morph');
    const release = await openFor(page, 'release');
    assert.equal(await page.locator('.popover').count(), 1, 'one popover at a time');
    assert.ok(Math.abs(release.top - release.wantTop) < 0.5 && Math.abs(release.left - release.wantLeft) < 0.5, JSON.stringify(release));
    assert.ok(release.top < release.freeTop, 'held inside the bottom of the sheet');
    assert.equal(await page.locator('.popover-title').textContent(), 'Amp Release');
    await page.context().close();
  });

  test('closing: a press outside closes it, a press on a knob or inside does not, ✕ closes', async () => {
    const page = await openPage(browser, { clock: true });
    await openFor(page, 'mix');
    await page.locator('.popover-number').click();
    await page.mouse.move(5, 5);
    const { x, y } = await page.locator(dial('width')).boundingBox();
    await page.mouse.move(x + 3, y + 3);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal(await page.locator('.popover').count(), 1);
    await page.locator('.section-title', { hasText: 'Sources' }).click();
    assert.equal(await page.locator('.popover').count(), 0);
    await openFor(page, 'mix');
    await page.locator('.popover-close').click();
    assert.equal(await page.locator('.popover').count(), 0);
    await page.context().close();
  });

  test('the field shows and takes the unit its label names, clamped to the range; Default sets the default', async () => {
    const page = await openPage(browser, { clock: true });
    const cases = [
      // knob, label, shown at the default, typed, knob text after it, field after the commit
      ['mix', 'Value (%)', '100', '50', '50%', '50'],
      ['mix', 'Value (%)', '100', '500', '100%', '100'],
      ['width', 'Value (%)', '100', '150', '150%', '150'],
      ['morph', 'Value (%)', '0', '42.5', '42.5%', '42.5'],
      ['outputLevel', 'Value (dB)', '0', '-30', '-24.0', '-24'],
      ['attack', 'Value (ms)', '5', '12', '12 ms', '12'],
    ];
    for (const [key, label, shown, typed, text, committed] of cases) {
      await openFor(page, key);
      const field = page.locator('.popover-number');
      assert.equal(await page.locator('.popover-label').textContent(), label, key);
      assert.equal(await field.inputValue(), shown, `${key} shows its default in ${label}`);
      await field.fill(typed);
      await field.press('Tab');
      assert.equal(await knobText(page, key), text, `${key}: typed ${typed}`);
      assert.equal(await field.inputValue(), committed);
      await page.locator('.popover .button', { hasText: 'Default' }).click();
      assert.equal(await field.inputValue(), shown);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.popover').count(), 0, 'Escape closes the popover');
      await page.clock.runFor(400);
    }
    await page.context().close();
  });
});

describe('note player', () => {
  const notes = async (page) => (await messages(page)).filter((m) => m.startsWith('plugin note'));

  test('Loop off: Preview plays one pass of 8 bars at 120 bpm and releases 30 ms early', async () => {
    const page = await openPage(browser, { clock: true });
    await page.locator('.loop-box input').uncheck();
    await clearCalls(page);
    await page.locator('.preview-button').click();
    assert.equal(await page.locator('.preview-button').textContent(), '❚❚ Stop');
    assert.equal(await page.locator('.play-button').textContent(), '❚❚ Pause');
    await page.clock.runFor(16000 - 30 - 5);
    assert.deepEqual(await notes(page), ['plugin note 60 0.9']);
    await page.clock.runFor(10);
    assert.deepEqual(await notes(page), ['plugin note 60 0.9', 'plugin note 60 0']);
    assert.equal(await page.locator('.preview-button').textContent(), '▶ Preview');
    await page.context().close();
  });

  test('the host tempo sets the pass; Loop on keeps the note; Play stops what Preview started', async () => {
    const page = await openPage(browser, { clock: true });
    await nativeState(page, 'windowHost', JSON.stringify({ rate: 44100, bpm: 90, playing: false }));
    await page.locator('.loop-box input').uncheck();
    await clearCalls(page);
    await page.locator('.preview-button').click();
    await page.clock.runFor(21333 - 30 - 5);
    assert.equal((await notes(page)).length, 1);
    await page.clock.runFor(10);
    assert.equal((await notes(page)).length, 2);
    await page.locator('.loop-box input').check();
    await clearCalls(page);
    await page.locator('.preview-button').click();
    await page.clock.runFor(60000);
    assert.deepEqual(await notes(page), ['plugin note 60 0.9']);
    await page.locator('.play-button').click();
    assert.deepEqual(await notes(page), ['plugin note 60 0.9', 'plugin note 60 0']);
    assert.equal(await page.locator('.player-button.on').count(), 0);
    await page.context().close();
  });
});
