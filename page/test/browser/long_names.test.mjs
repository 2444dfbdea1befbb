// Long names keep their boxes: source cards, the preset popover, preset cards and inbox rows end
// a long name in an ellipsis (the tooltip has all of it); the popover opens with the current
// preset in the middle of its list; preset card pictures sit in a box of their own height.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, nativeState, base64Text, shot } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const LONG = `Field recording at the harbour, ${'with gulls and rigging '.repeat(10)}`.slice(0, 250).trim();
const UNBROKEN = 'W'.repeat(250);

// An element's text is shown cut with an ellipsis, and its box stays inside its container.
const ellipsised = (page, selector, container) => page.evaluate(([sel, box]) => {
  const element = document.querySelector(sel);
  const style = getComputedStyle(element);
  const inner = element.getBoundingClientRect();
  const outer = element.closest(box).getBoundingClientRect();
  return { cut: element.scrollWidth > element.clientWidth, ellipsis: style.textOverflow === 'ellipsis',
    inside: inner.right <= outer.right + 1 && inner.left >= outer.left - 1 };
}, [selector, container]);

async function pageWithPatch(names) {
  const page = await openPage(browser, { clock: true });
  const patch = { sources: names.map((name, k) => ({ sample: { id: `file-long-${k}`, name } })), transitions: [{}] };
  await nativeState(page, 'patch', base64Text(JSON.stringify({ patch, presetName: LONG, category: 'voice', edited: false })), { raw: true });
  await page.clock.runFor(100);
  return page;
}

describe('long names', () => {
  for (const [what, name] of [['with spaces', LONG], ['unbroken', UNBROKEN]]) {
    test(`a source card keeps its width with a 250-character name (${what})`, async () => {
      const page = await pageWithPatch([name, 'Short']);
      const widths = await page.locator('.source-card').evaluateAll((cards) => cards.map((card) => card.getBoundingClientRect().width));
      assert.equal(widths[0], widths[1]);
      assert.deepEqual(await ellipsised(page, '.source-card[data-source="A"] .card-name', '.source-card'), { cut: true, ellipsis: true, inside: true });
      assert.equal(await page.locator('.source-card[data-source="A"] .card-head').getAttribute('title'), name);
      const [remove, card] = await page.evaluate(() => [document.querySelector('.source-card[data-source="A"] .browse-button'), document.querySelector('.source-card[data-source="A"]')]
        .map((element) => element.getBoundingClientRect().right));
      assert.ok(remove <= card, 'the card\'s own controls stay on it');
      await shot(page, `long-name-card-${what}`);
      await page.context().close();
    });
  }

  test('the preset popover: long names end in an ellipsis, the current preset sits in the middle of the list', async () => {
    const page = await openPage(browser, { clock: true });
    const mine = Array.from({ length: 12 }, (_, k) => ({ name: k === 11 ? LONG : `Mine ${k + 1}`, category: 'voice',
      patch: { sources: [{}, {}], transitions: [{}] } }));
    await nativeState(page, 'windowStorage', `pellaryTolvanePresets\t${base64Text(JSON.stringify(mine))}`);
    // the fifth factory preset, well down the list below twelve of the user's own
    await page.locator('.preset-name').click();
    await page.locator('.preset-popover-item').nth(12 + 4).click();
    await page.clock.runFor(100);
    await page.locator('.preset-name').click();
    const [itemMiddle, listMiddle] = await page.evaluate(() => {
      const middle = (element) => { const box = element.getBoundingClientRect(); return box.top + box.height / 2; };
      return [middle(document.querySelector('.preset-popover-item.on')), middle(document.querySelector('.preset-popover-list'))];
    });
    assert.ok(Math.abs(itemMiddle - listMiddle) <= 4, `the current preset is ${itemMiddle - listMiddle} px from the middle`);
    const long = page.locator('.preset-popover-item', { hasText: 'Field recording' });
    await long.scrollIntoViewIfNeeded();
    assert.equal(await long.getAttribute('title'), LONG);
    const cut = await long.evaluate((element) => ({ cut: element.scrollWidth > element.clientWidth,
      inside: element.getBoundingClientRect().right <= element.closest('.popover').getBoundingClientRect().right + 1 }));
    assert.deepEqual(cut, { cut: true, inside: true });
    await shot(page, 'long-name-popover');
    await page.context().close();
  });

  test('preset cards: a long name ends in an ellipsis; the picture box is as high as its 34 px canvas and padding', async () => {
    const page = await openPage(browser, { clock: true });
    const mine = [{ name: LONG, category: 'voice', patch: { sources: [{}, {}], transitions: [{}] } }];
    await nativeState(page, 'windowStorage', `pellaryTolvanePresets\t${base64Text(JSON.stringify(mine))}`);
    await page.locator('.tab', { hasText: 'Presets' }).click();
    await page.clock.runFor(100);
    await shot(page, 'preset-cards');
    const boxes = await page.locator('.preset-strip').evaluateAll((strips) => strips.map((strip) => [strip.getBoundingClientRect().height,
      strip.querySelector('.preset-picture').getBoundingClientRect().height]));
    const zoom = await page.evaluate(() => Number(document.documentElement.style.getPropertyValue('--z')));
    for (const [box, picture] of boxes) {
      assert.ok(Math.abs(picture - 34 * zoom) < 1, `picture ${picture}`);
      assert.ok(box <= (34 + 12) * zoom, `the picture's box is ${box} px high`);
    }
    await page.locator('.preset-category', { hasText: 'My presets' }).click();
    assert.deepEqual(await ellipsised(page, '.preset-card-name', '.preset-card'), { cut: true, ellipsis: true, inside: true });
    await page.context().close();
  });

  test('an inbox row with a long name and long sound names keeps its buttons in the dialog', async () => {
    const page = await openPage(browser, { clock: true });
    await page.locator('.inbox-button').click();
    const entry = { name: UNBROKEN, from: 'Nimbrel', time: Date.UTC(2026, 0, 1), sounds: [{ name: LONG }, { name: UNBROKEN }] };
    await nativeState(page, 'windowHandoffs', `h1\t${base64Text(JSON.stringify(entry))}`);
    await page.locator('.inbox-row').waitFor();
    assert.deepEqual(await ellipsised(page, '.inbox-title', '.inbox-row'), { cut: true, ellipsis: true, inside: true });
    assert.deepEqual(await ellipsised(page, '.inbox-sounds', '.inbox-row'), { cut: true, ellipsis: true, inside: true });
    const inside = await page.evaluate(() => {
      const dialog = document.querySelector('.dialog').getBoundingClientRect();
      return [...document.querySelectorAll('.inbox-row .button')].every((button) => button.getBoundingClientRect().right <= dialog.right);
    });
    assert.ok(inside, 'both buttons are inside the dialog');
    assert.equal(await page.locator('.inbox-title').getAttribute('title'), UNBROKEN);
    await shot(page, 'long-name-inbox');
    await page.context().close();
  });
});
