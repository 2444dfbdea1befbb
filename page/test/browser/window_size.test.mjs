// Window size negotiation: the wanted size, the stored scale and its clamps, resizes.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, messages, clearCalls, nativeState, base64Text } from './harness.mjs';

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
  const height = Math.max(200, Math.ceil(sheet.offsetHeight));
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

describe('window size', () => {
  test('without a stored scale the page asks for the default scale and zooms to fit', async () => {
    const page = await openPage(browser, { clock: true });
    const { height, availWidth, availHeight } = await designed(page);
    const scale = Math.min(1, Math.max(0.45, Math.min((availWidth * 0.9) / 1240, (availHeight * 0.85) / height)));
    const effective = Math.max(0.45, Math.min(scale, (availHeight * 0.9) / height));
    await assertOneRequest(page, Math.round(1240 * effective), height * effective, 2);
    const zoom = await page.evaluate(() => Number(document.documentElement.style.zoom));
    assert.ok(Math.abs(zoom - Math.min(1, 860 / height)) < 0.002, `zoom ${zoom}`);
    await page.context().close();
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

  test('the answer to the page\'s own request stores nothing; a user resize stores the new scale', async () => {
    const page = await openPage(browser, { clock: true, screen: { width: 6000, height: 6000 } });
    await countResizes(page);
    // let fonts and the start-up timers settle, so the designed height stands still
    await page.evaluate(() => document.fonts.ready.then(() => {}));
    await page.clock.runFor(1000);
    await nativeState(page, 'windowStorage', `tolvaneWindowScale\t${base64Text('0.8')}`);
    const [width, height] = (await sizeRequests(page)).at(-1).split(' ').slice(4).map(Number);
    await clearCalls(page);
    await resize(page, { width: width + 2, height: height - 2 });
    await page.clock.runFor(1000);
    assert.deepEqual(await messages(page), []);
    await resize(page, { width: 1100, height: 700 });
    await page.clock.runFor(449);
    assert.deepEqual(await messages(page), []);
    await page.clock.runFor(2);
    const zoom = await page.evaluate(() => Number(document.documentElement.style.zoom));
    const scale = Math.round(zoom * 1000) / 1000;
    const sent = await messages(page);
    assert.equal(sent[0], `plugin store tolvaneWindowScale|${base64Text(String(scale))}`);
    assert.equal(sent.length, 2);
    assert.match(sent[1], /^plugin size 1100 700 \d+ \d+$/);
    await page.context().close();
  });
});
