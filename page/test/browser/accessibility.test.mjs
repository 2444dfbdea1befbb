// axe-core over the main page, the presets page and every dialog and popover; the contrast of
// the parts that are not text (tracks, the scrollbar thumb, the focus ring) measured from the
// page's computed colours and pixels.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { launchBrowser, openPage, greet, nativeState, waitForCall, isStateWrite, base64Text } from './harness.mjs';
import { livePage } from './sound_files.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// The rules axe breaks, each with the first few places, for a readable failure.
async function axeViolations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ['violations'] });
    return violations.map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
}

describe('axe-core finds no violation', () => {
  test('main page, presets page, value and preset popovers, Save and delete dialogs', async () => {
    const page = await livePage(browser);
    const steps = [
      ['the Morph page', async () => {}],
      ['the value popover', async () => { await page.locator('.knob[data-key="mix"]').focus(); await page.keyboard.press('Enter'); }],
      ['the preset popover', async () => { await page.keyboard.press('Escape'); await page.locator('.preset-name').click(); }],
      ['the Save dialog', async () => { await page.keyboard.press('Escape'); await page.locator('.save-button').click(); }],
      ['the presets page with a user preset', async () => {
        await page.locator('.dialog input').fill('Mine');
        await page.keyboard.press('Enter');
        await page.locator('.tab[data-page="presets"]').click();
        await page.locator('.preset-category[data-category="mine"]').click();
      }],
      ['the delete question', async () => { await page.locator('.preset-delete').first().click(); }],
    ];
    for (const [name, step] of steps) {
      await step();
      assert.deepEqual(await axeViolations(page), [], name);
    }
    await page.context().close();
  });

  test('the version dialogs: no list, the list, installing', async () => {
    const versions = { tolvane: { name: 'Tolvane', versions: [{ version: '0.3.0', date: '2026-12-05', note: 'Grains' }, { version: '0.2.2', date: '2026-03-01', note: 'First' }] } };
    let page = await openPage(browser, { versions: null });
    await page.waitForTimeout(200);
    await page.locator('.version-button').click();
    assert.deepEqual(await axeViolations(page), [], 'could not load');
    await page.context().close();
    page = await openPage(browser, { versions });
    await page.waitForFunction(() => document.querySelector('.version-button').textContent.startsWith('⬆'));
    await page.locator('.version-button').click();
    assert.deepEqual(await axeViolations(page), [], 'the list');
    await page.locator('.dialog-buttons .button', { hasText: 'Download' }).click();
    assert.deepEqual(await axeViolations(page), [], 'installing');
    await page.context().close();
  });

  test('the record dialog and the inbox dialog, empty and with a handoff', async () => {
    const page = await openPage(browser);
    await greet(page);
    await waitForCall(page, isStateWrite);
    await page.locator('.source-card[data-source="B"] .record-button').click();
    await nativeState(page, 'windowMicDevices', JSON.stringify([{ id: 'usb-1', name: 'USB Mic' }]));
    assert.deepEqual(await axeViolations(page), [], 'record');
    await page.keyboard.press('Escape');
    await page.locator('.header .inbox-button').click();
    await nativeState(page, 'windowHandoffs', '');
    assert.deepEqual(await axeViolations(page), [], 'inbox, empty');
    const entry = { name: 'Night Bells', from: 'Nimbrel', time: Date.now(), sounds: [{ name: 'Bell' }, { name: 'Bell run' }] };
    await nativeState(page, 'windowHandoffs', `pair-1\t${base64Text(JSON.stringify(entry))}`);
    assert.deepEqual(await axeViolations(page), [], 'inbox with a handoff');
    await page.context().close();
  });
});

// The WCAG contrast ratio of two "rgb(r, g, b)" colours.
function contrast(a, b) {
  const luminance = (text) => {
    const [r, g, bl] = text.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

// Every colour in a computed background (a colour or a gradient).
const colours = (text) => text.match(/rgba?\([^)]*\)/g) || [];

describe('contrast of the parts that are not text', () => {
  test('knob and switch tracks, the zero mark of Output, the focus ring: at least 3 : 1 against what is around them', async () => {
    const page = await livePage(browser);
    await page.locator('.type-choice .segment').first().focus();
    await page.keyboard.press('Shift');
    const found = await page.evaluate(() => {
      const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo);
      return {
        knobTrack: style('.knob[data-key="mix"] .knob-track').stroke,
        knobArc: style('.knob[data-key="mix"] .knob-arc').stroke,
        zeroMark: style('.knob[data-key="outputLevel"] .knob-origin').fill,
        outputArc: document.querySelector('.knob[data-key="outputLevel"] .knob-arc').getAttribute('d'),
        section: style('.morphoutputsection').backgroundImage,
        switchTrack: style('.source-card .switch:not(.on) .switch-track, .source-card .switch .switch-track').backgroundColor,
        card: style('.source-card').backgroundColor,
        ring: style('.type-choice .segment').outlineColor,
        ringWidth: style('.type-choice .segment').outlineWidth,
        curvesSection: style('.morphcurvessection').backgroundImage,
      };
    });
    const against = (name, colour, backgrounds) => {
      for (const background of backgrounds) {
        const ratio = contrast(colour, background);
        assert.ok(ratio >= 3, `${name} ${colour} on ${background}: ${ratio.toFixed(2)} : 1`);
      }
    };
    against('knob track', found.knobTrack, colours(found.section));
    against('knob arc on its track', found.knobArc, [found.knobTrack]);
    assert.equal(found.outputArc, null, 'Output at 0 dB draws no arc');
    against('the zero mark of Output at 0 dB', found.zeroMark, [...colours(found.section), found.knobTrack]);
    against('switch track (off)', found.switchTrack, [found.card]);
    assert.equal(found.ringWidth, '2px');
    against('focus ring', found.ring, colours(found.curvesSection));
    await page.context().close();
  });

  test('the sources row scrolls with a visible bar: its thumb at least 3 : 1 against the track', async () => {
    const page = await livePage(browser);
    for (let i = 0; i < 3; ++i) await page.locator('.add-source').click();
    const row = await page.locator('.source-row').evaluate((e) => {
      const box = e.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height, scrolls: e.scrollWidth > e.clientWidth,
        bar: e.offsetHeight - e.clientHeight, thumb: (e.clientWidth * e.clientWidth) / e.scrollWidth };
    });
    assert.ok(row.scrolls, 'six sources scroll sideways');
    assert.ok(row.bar >= 6, `the bar takes ${row.bar} px`);
    const picture = await page.screenshot({ clip: { x: row.x, y: row.y + row.height - row.bar, width: row.width, height: row.bar } });
    const [thumb, track] = await page.evaluate(async ([png, thumbEnd]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const at = (x) => `rgb(${[...context.getImageData(Math.round(x), Math.floor(image.height / 2), 1, 1).data].slice(0, 3).join(', ')})`;
      return [at(thumbEnd / 2), at(image.width - 4)];
    }, [picture.toString('base64'), row.thumb]);
    const ratio = contrast(thumb, track);
    assert.ok(ratio >= 3, `thumb ${thumb} on ${track}: ${ratio.toFixed(2)} : 1`);
    await page.context().close();
  });
});
