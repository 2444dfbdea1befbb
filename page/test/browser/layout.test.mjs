// The Morph page's layout in the window: everything visible without scrolling at every allowed
// scale and at sizes a host insists on, the width used, no text cut, no label under 11 px at
// zoom 1. Screenshots go to TOLVANE_PAGE_SHOTS (default build/page-test/shots) for a person to judge.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, shot } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// What a person would see wrong, read from the page: sections outside the window, a body that
// scrolls, text cut by its box, the sheet narrower than the window.
function problems() {
  const found = [];
  for (const section of document.querySelectorAll('.section')) {
    const box = section.getBoundingClientRect();
    if (box.bottom > innerHeight + 1 || box.right > innerWidth + 1 || box.left < -1 || box.top < -1) {
      found.push(`${section.dataset.section} is outside the window: ${JSON.stringify(box)}`);
    }
  }
  const body = document.querySelector('.body');
  if (body.scrollHeight > body.clientHeight + 2) found.push(`the body scrolls: ${body.scrollHeight} > ${body.clientHeight}`);
  const cut = '.segment, .button, .tab, .pill, .knob-label, .knob-value, .control-label, .curve-tab-label, .shape-button span, .slider-text, select, .note, .morph-readout';
  for (const element of document.querySelectorAll(cut)) {
    if (element.scrollWidth > element.clientWidth + 1) found.push(`"${element.textContent.trim()}" is cut (${element.scrollWidth} > ${element.clientWidth})`);
  }
  const sheet = document.querySelector('.sheet').getBoundingClientRect();
  if (sheet.width < innerWidth - 2) found.push(`the sheet is ${sheet.width} px of ${innerWidth}`);
  return found;
}

// The smallest font size of any text shown in the sheet, in CSS pixels before the zoom.
function smallestText() {
  let smallest = Infinity;
  let where = '';
  const walker = document.createTreeWalker(document.querySelector('.sheet'), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (!node.textContent.trim() || !element.getClientRects().length) continue;
    const size = parseFloat(getComputedStyle(element).fontSize);
    if (size < smallest) { smallest = size; where = node.textContent.trim(); }
  }
  return { smallest, where };
}

// Opens the page in a window of the given size (as the host made it) and lets it settle.
async function settledPage(viewport) {
  const page = await openPage(browser, { clock: true, viewport, screen: { width: 6000, height: 6000 } });
  await page.clock.runFor(1000);
  return page;
}

describe('Morph page layout', () => {
  test('1240 × 860 shows every section at zoom 1 with the width used and no label under 11 px', async () => {
    const page = await settledPage({ width: 1240, height: 860 });
    await shot(page, 'morph-1240x860');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--z')), '1');
    assert.deepEqual(await page.evaluate(problems), []);
    const { smallest, where } = await page.evaluate(smallestText);
    assert.ok(smallest >= 11, `"${where}" is ${smallest} px`);
    const titles = await page.locator('.section-title').allTextContents();
    assert.deepEqual(titles, ['Sources', 'Morph timeline', 'Curves', 'Morph', 'Output']);
    await page.context().close();
  });

  // Where each card and the add tile lie against the row's visible box, scrolled to each in turn;
  // the row's bar; the designed height the page measures.
  function rowFit() {
    const row = document.querySelector('.source-row');
    const found = [];
    const inside = (box, frame) => box.left >= frame.left - 0.5 && box.right <= frame.right + 0.5
      && box.top >= frame.top - 0.5 && box.bottom <= frame.bottom + 0.5;
    const frame = () => {
      const box = row.getBoundingClientRect();
      return { left: box.left + row.clientLeft, top: box.top + row.clientTop,
        right: box.left + row.clientLeft + row.clientWidth, bottom: box.top + row.clientTop + row.clientHeight };
    };
    const items = [...row.children];
    const shownAtOnce = items.filter((item) => inside(item.getBoundingClientRect(), frame())).length;
    for (const item of items) {
      row.scrollLeft = item.offsetLeft - row.offsetLeft - 3;
      if (!inside(item.getBoundingClientRect(), frame())) found.push(`${item.dataset.source || 'the add tile'} is cut: ${JSON.stringify(item.getBoundingClientRect())}`);
    }
    row.scrollLeft = 0;
    return { found, shownAtOnce, items: items.length, bar: row.offsetHeight - row.clientHeight, scrolls: row.scrollWidth > row.clientWidth };
  }

  test('four and eight sources: every card and the add tile inside the row, four at once; more scroll with a bar; no new window size', async () => {
    const page = await settledPage({ width: 1240, height: 860 });
    for (const [count, atOnce, scrolls] of [[4, 5, false], [8, 4, true]]) {
      while (await page.locator('.source-card').count() < count) await page.locator('.add-source').click();
      await page.clock.runFor(1000);
      await shot(page, `morph-${count}-sources`);
      const fit = await page.evaluate(rowFit);
      assert.deepEqual(fit.found, [], `${count} sources`);
      assert.ok(fit.shownAtOnce >= atOnce, `${count} sources: ${fit.shownAtOnce} of ${fit.items} shown at once`);
      assert.equal(fit.scrolls, scrolls, `${count} sources scroll: ${fit.scrolls}`);
      assert.ok(fit.bar >= 6, `the row keeps ${fit.bar} px for its bar`);
      assert.deepEqual(await page.evaluate(problems), [], `${count} sources`);
    }
    const requests = (await page.evaluate(() => window.__calls.filter((c) => c.name === 'postMessage').map((c) => c.args[0])))
      .filter((text) => text.startsWith('plugin size'));
    assert.deepEqual(requests, [], 'adding sources asks for no other window size');
    await page.context().close();
  });

  const sizes = [
    // name, window size: the smallest and largest scale, and shapes a host insists on
    ['scale-0.45', { width: 558, height: 387 }],
    ['scale-2', { width: 2480, height: 1720 }],
    ['host-width-1240x688', { width: 1240, height: 688 }],
    ['host-height-992x860', { width: 992, height: 860 }],
  ];
  for (const [name, viewport] of sizes) {
    test(`${viewport.width} × ${viewport.height} (${name}): everything inside, nothing cut, no empty margins`, async () => {
      const page = await settledPage(viewport);
      await shot(page, `morph-${name}`);
      assert.deepEqual(await page.evaluate(problems), []);
      await page.context().close();
    });
  }
});
