// What the editor's first picture needs of the browser: its labels' text in the UI font alone (an
// emoji written as text makes the browser find and load a colour emoji font first), while the
// labels keep their text, emoji included, for reading and for assistive technology.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// The font families Chromium drew the sheet's text with, by family: how many glyphs, and where.
async function fontsUsed(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '.sheet *' });
  const families = {};
  for (const nodeId of nodeIds) {
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    for (const { familyName, glyphCount } of fonts) {
      const entry = (families[familyName] ||= { glyphs: 0, nodes: 0 });
      entry.glyphs += glyphCount;
      entry.nodes += 1;
    }
  }
  return families;
}

describe('the first picture', () => {
  test('the Morph page draws its text in one font family; the emoji labels keep their text', async () => {
    const page = await openPage(browser);
    const families = await fontsUsed(page);
    assert.equal(Object.keys(families).length, 1, `fonts drawn: ${JSON.stringify(families)}`);
    const labels = await page.evaluate(() => ['.preview-switch', '.inbox-button', '.source-card .record-button']
      .map((selector) => document.querySelector(selector).textContent));
    assert.deepEqual(labels, ['🔊', '📥 From Nimbrel', '🎙 Record']);
    const names = await page.evaluate(() => ['.preview-switch', '.inbox-button', '.source-card .record-button']
      .map((selector) => document.querySelector(selector).getAttribute('aria-label')));
    assert.deepEqual(names, ['Preview presets', 'From Nimbrel', 'Record for source A']);
    await page.context().close();
  });
});
