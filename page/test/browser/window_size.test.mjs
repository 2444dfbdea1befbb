// Window size negotiation: the wanted size, the stored scale and its clamps, the host's answers,
// the user's resizes and tab changes.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, messages, clearCalls, nativeState, base64Text, shot } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// The designed height as the page measures it, and the screen it sees.
const designed = (page) => page.evaluate(() => {
  const sheet = document.querySelector('.sheet');
  const saved = sheet.getAttribute('style');
  sheet.style.setProperty('height', 'auto', 'important');
  sheet.style.setProperty('align-self', 'flex-start', 'important');
  sheet.style.setProperty('overflow', 'visible', 'important');
  const height = Math.max(860, Math.ceil(sheet.offsetHeight));
  if (saved === null) sheet.removeAttribute('style'); else sheet.setAttribute('style', saved);
  return { height, availWidth: screen.availWidth, availHeight: screen.availHeight };
});
const sizeRequests = async (page) => (await messages(page)).filter((m) => m.startsWith('plugin size '));

// "plugin size" fields; the wanted height is compared within 3 px per unit of scale, since text
// laid out at the zoom may round the measured height by a pixel or two against the page's own
// measurement before it zoomed.
async function assertOneRequest(page, width, height, widthTolerance = 0, scale = 1) {
  const requests = await sizeRequests(page);
  assert.equal(requests.length, 1, requests.join(', '));
  const fields = requests[0].split(' ').slice(2).map(Number);
  assert.deepEqual(fields.slice(0, 2), [1240, 860]);
  assert.ok(Math.abs(fields[2] - width) <= widthTolerance, `${fields[2]} is not ${width}`);
  assert.ok(Math.abs(fields[3] - height) <= 3 * Math.max(1, scale), `${fields[3]} is not about ${height}`);
}

// Resizes the viewport and waits (in real time) until the page has had its resize event.
async function resize(page, size) {
  const before = await page.evaluate(() => window.__resizes || 0);
  await page.setViewportSize(size);
  for (let i = 0; i < 100 && (await page.evaluate(() => window.__resizes || 0)) === before; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
const countResizes = (page) => page.evaluate(() => addEventListener('resize', () => { window.__resizes = (window.__resizes || 0) + 1; }));

const zoomOf = (page) => page.evaluate(() => Number(document.documentElement.style.getPropertyValue('--z')));
// The sheet's width on screen against the window's: 1 when the layout fills the width.
const filled = (page) => page.evaluate(() => document.querySelector('.sheet').getBoundingClientRect().width / innerWidth);
const scaleText = (scale) => `plugin store tolvaneWindowScale|${base64Text(String(scale))}`;

// A page with the stored scale, its start-up settled, the calls cleared; returns the size it asked for.
async function pageWithScale(scale, viewport = { width: 1240, height: 860 }) {
  const page = await openPage(browser, { clock: true, viewport, screen: { width: 6000, height: 6000 } });
  await countResizes(page);
  await page.clock.runFor(1000);
  await nativeState(page, 'windowStorage', scale ? `tolvaneWindowScale\t${base64Text(scale)}` : '');
  const requests = await sizeRequests(page);
  await clearCalls(page);
  return { page, wanted: requests.length ? requests.at(-1).split(' ').slice(4).map(Number) : null };
}

describe('window size', () => {
  test('at the designed size on a 1080p screen the page asks for nothing; on a small screen for the default scale', async () => {
    const page = await openPage(browser, { clock: true });
    await page.clock.runFor(1000);
    assert.deepEqual(await sizeRequests(page), []);
    assert.equal(await zoomOf(page), 1);
    await page.context().close();

    const small = await openPage(browser, { clock: true, screen: { width: 1366, height: 768 } });
    const { height, availWidth, availHeight } = await designed(small);
    const scale = Math.min(1, Math.max(0.45, Math.min((availWidth * 0.9) / 1240, (availHeight * 0.85) / height)));
    const effective = Math.max(0.45, Math.min(scale, (availHeight * 0.9) / height));
    await assertOneRequest(small, Math.round(1240 * effective), height * effective, 2);
    await small.context().close();
  });

  const clamps = [
    // stored scale, scale used
    ['5', 2],
    ['0.1', 0.45],
    ['1.25', 1.25],
  ];
  for (const [stored, used] of clamps) {
    test(`a stored scale of ${stored} is used as ${used}`, async () => {
      const page = await openPage(browser, { clock: true, screen: { width: 6000, height: 6000 } });
      const { height } = await designed(page);
      await clearCalls(page);
      await nativeState(page, 'windowStorage', `tolvaneWindowScale\t${base64Text(stored)}`);
      await assertOneRequest(page, Math.round(1240 * used), height * used, 0, used);
      await page.context().close();
    });
  }

  test('the answer to the page\'s own request stores nothing; a user resize stores its scale and stays', async () => {
    const { page, wanted: [width, height] } = await pageWithScale('0.8');
    await resize(page, { width: width + 2, height: height - 2 });
    await page.clock.runFor(5000);
    assert.deepEqual(await messages(page), []);
    await resize(page, { width: 1100, height: 700 });
    await page.clock.runFor(449);
    assert.deepEqual(await messages(page), []);
    await page.clock.runFor(2);
    const scale = Math.round((await zoomOf(page)) * 1000) / 1000;
    assert.deepEqual(await messages(page), [scaleText(scale)], 'stored, and the window is left as the user made it');
    assert.ok(Math.abs((await filled(page)) - 1) < 0.01, 'the layout fills the window the user made');
    await page.context().close();
  });

  test('a host that holds a minimum width: its answer is not stored, and the page fills the width it insists on', async () => {
    // the page asks for 992 × 688; the host keeps its minimum width of 1240 and answers 1240 × 688
    const { page, wanted } = await pageWithScale('0.8');
    assert.deepEqual(wanted, [992, 688]);
    await resize(page, { width: 1240, height: 688 });
    await page.clock.runFor(5000);
    assert.deepEqual(await messages(page), [], 'no scale stored, no new request');
    assert.equal(await zoomOf(page), 0.8);
    assert.ok(Math.abs((await filled(page)) - 1) < 0.01, `the sheet fills ${await filled(page)} of the width`);
    await shot(page, 'host-min-width-1240x688');
    // the same host answering in two steps (width first, then height) is still one answer
    await clearCalls(page);
    await nativeState(page, 'windowStorage', `tolvaneWindowScale\t${base64Text('0.7')}`);
    await resize(page, { width: 1240, height: 860 });
    await page.clock.runFor(200);
    await resize(page, { width: 1240, height: 602 });
    await page.clock.runFor(5000);
    assert.deepEqual((await messages(page)).filter((text) => !text.startsWith('plugin size')), []);
    await page.context().close();
  });

  test('a tab change never resizes the window, nor undoes a user\'s resize', async () => {
    const { page } = await pageWithScale('');
    await resize(page, { width: 1500, height: 1000 });
    await page.clock.runFor(1000);
    await clearCalls(page);
    for (const tab of ['Presets', 'Morph', 'Presets']) {
      await page.locator('.tab', { hasText: tab }).click();
      await page.clock.runFor(1000);
    }
    assert.deepEqual(await messages(page), []);
    assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight]), [1500, 1000]);
    await page.context().close();
  });

  test('at the smallest scale the text shrinks with the page: one request, nothing overlaps, the Preview row inside', async () => {
    const { page, wanted: [width, height] } = await pageWithScale('0.45');
    await resize(page, { width, height });
    await page.clock.runFor(1000);
    // a browser's smallest font size must not make the text larger than the scale (the page would
    // grow and ask again, and labels would run together)
    assert.deepEqual(await sizeRequests(page), []);
    await shot(page, 'scale-0.45-negotiated');
    const fit = await page.evaluate(() => {
      const pieces = [];
      const walker = document.createTreeWalker(document.querySelector('.sheet'), NodeFilter.SHOW_TEXT);
      for (let node; (node = walker.nextNode());) {
        if (!node.textContent.trim() || node.parentElement.closest('select')) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const box = range.getBoundingClientRect();
        if (box.width > 0 && box.height > 0) pieces.push([node.textContent.trim(), box]);
      }
      const overlaps = [];
      for (let i = 0; i < pieces.length; ++i) {
        for (let j = i + 1; j < pieces.length; ++j) {
          const [a, b] = [pieces[i][1], pieces[j][1]];
          if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1) {
            overlaps.push(`${pieces[i][0]} | ${pieces[j][0]}`);
          }
        }
      }
      const attack = [...document.querySelectorAll('.sheet *')].find((e) => e.children.length === 0 && e.textContent.trim() === '5.0 ms');
      return {
        overlaps,
        preview: document.querySelector('.morphoutputsection .preview-button').getBoundingClientRect().bottom,
        inner: innerHeight,
        // the drawn height of a label against its font size at this scale
        attack: attack ? attack.getBoundingClientRect().height / parseFloat(getComputedStyle(attack).fontSize) : 0,
      };
    });
    assert.deepEqual(fit.overlaps, []);
    assert.ok(fit.preview <= fit.inner, `the Preview row ends at ${fit.preview} of ${fit.inner}`);
    assert.ok(fit.attack > 0 && fit.attack < 0.45 * 1.6, `a label is drawn ${fit.attack} times its font size`);
    await page.context().close();
  });
});
