// The modal dialog's keys and shade, and the version button with its two dialogs.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { build, transform } from 'esbuild';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser, openPage, messages, SITE } from './harness.mjs';

let browser;
let fixtureDir;
let fixtureUrl;
before(async () => {
  browser = await launchBrowser();
  fixtureDir = mkdtempSync(join(tmpdir(), 'tolvane-kit-'));
  const script = await build({ entryPoints: [fileURLToPath(new URL('kit_fixture.js', import.meta.url))], bundle: true, write: false, format: 'iife' });
  const style = await transform(readFileSync(fileURLToPath(new URL('../../src/style.css', import.meta.url)), 'utf8'), { loader: 'css' });
  writeFileSync(join(fixtureDir, 'kit.html'), `<!doctype html><html><head><meta charset="utf-8"><style>${style.code}</style></head>`
    + `<body><div id="toast"></div><script>${script.outputFiles[0].text}</script></body></html>`);
  fixtureUrl = pathToFileURL(join(fixtureDir, 'kit.html')).href;
});
after(async () => {
  await browser.close();
  rmSync(fixtureDir, { recursive: true, force: true });
});

describe('modal dialog', () => {
  async function fixture() {
    const context = await browser.newContext({ viewport: { width: 1240, height: 860 } });
    const page = await context.newPage();
    await page.goto(fixtureUrl);
    return page;
  }
  const results = (page) => page.evaluate(() => window.results);
  const field = { value: '  My sound ', label: 'Preset name' };

  test('Enter in a single-line field gives 0 and the trimmed text; the field has the focus, selected', async () => {
    const page = await fixture();
    await page.evaluate((f) => { window.openDialog({ title: 'Save', text: 'Name it', field: f, buttons: ['Save', 'Cancel'] }); }, field);
    assert.equal(await page.evaluate(() => document.activeElement.tagName), 'INPUT');
    assert.equal(await page.evaluate(() => document.activeElement.selectionEnd - document.activeElement.selectionStart), 11);
    assert.equal(await page.locator('.dialog-buttons .button.primary').textContent(), 'Save');
    await page.keyboard.type('  Night drive  ');
    await page.keyboard.press('Enter');
    assert.deepEqual(await results(page), [{ index: 0, text: 'Night drive' }], 'typing replaced the selected text');
    assert.equal(await page.locator('.shade').count(), 0);
    await page.context().close();
  });

  const dismissals = [
    ['Escape', (page) => page.keyboard.press('Escape'), -1],
    ['a click on the shade', (page) => page.mouse.click(8, 8), -1],
    ['the second button', (page) => page.locator('.dialog-buttons .button').nth(1).click(), 1],
  ];
  for (const [name, act, expected] of dismissals) {
    test(`${name} gives ${expected}`, async () => {
      const page = await fixture();
      await page.evaluate(() => { window.openChoice('Delete the preset "x"?', ['Yes', 'No']); });
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Yes');
      await page.locator('.dialog-title').click();
      assert.equal(await page.locator('.shade').count(), 1, 'a click inside the box keeps it open');
      await act(page);
      assert.deepEqual(await results(page), [expected]);
      assert.equal(await page.locator('.shade').count(), 0);
      await page.context().close();
    });
  }

  test('texts from outside are shown as text, never as markup', async () => {
    const page = await fixture();
    await page.evaluate(() => { window.openDialog({ title: '<img src=x onerror="window.bad=1">', text: '<b>bold</b>' }); });
    assert.equal(await page.locator('.dialog img, .dialog b').count(), 0);
    assert.equal(await page.locator('.dialog-text').textContent(), '<b>bold</b>');
    await page.context().close();
  });
});

describe('version button', () => {
  const list = (versions) => ({ tolvane: { name: 'Tolvane', versions } });
  const newer = list([
    { version: '0.10.0', date: '2026-12-05', note: 'Smoother grains' },
    { version: '0.2.2', date: '2026-03-01', note: 'First release' },
  ]);

  test('a newer version: the button offers it and Download opens its zip, then the install note', async () => {
    const page = await openPage(browser, { versions: newer });
    const button = page.locator('.version-button');
    await page.waitForFunction(() => document.querySelector('.version-button').textContent.startsWith('⬆'));
    assert.equal(await button.textContent(), '⬆ 0.10.0');
    assert.equal(await button.getAttribute('title'), 'You have Tolvane 0.2.2. Update to 0.10.0: Smoother grains');
    await button.click();
    assert.equal(await page.locator('.dialog-title').textContent(), 'Tolvane versions');
    assert.equal(await page.locator('.dialog-text').textContent(), 'You have 0.2.2. Tolvane 0.10.0 is out. Pick a version and download it.');
    assert.deepEqual(await page.locator('.version-number').allTextContents(), ['0.10.0 (newest)', '0.2.2 (installed)']);
    assert.deepEqual(await page.locator('.version-note').allTextContents(), ['5 Dec 2026: Smoother grains', '1 Mar 2026: First release']);
    assert.equal(await page.locator('.version-row input').first().isChecked(), true);
    await page.locator('.dialog-buttons .button', { hasText: 'Download' }).click();
    assert.equal((await messages(page)).at(-1), `plugin open ${SITE}/plugins/tolvane/download/versions/Tolvane-0.10.0-Windows.zip`);
    assert.equal(await page.locator('.dialog-title').textContent(), 'Installing Tolvane 0.10.0');
    await page.keyboard.press('Escape');
    await page.context().close();
  });

  test('the installed version is the newest: plain button, nothing chosen, Download asks to pick one', async () => {
    const page = await openPage(browser, { versions: list([{ version: '0.2.2', date: '2026-03-01', note: 'First release' }, { version: '0.2.1', date: '2026-02-01', note: 'Beta' }]) });
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.version-button').textContent(), 'v0.2.2');
    await page.locator('.version-button').click();
    assert.equal(await page.locator('.dialog-text').textContent(), 'You have 0.2.2, the newest. If an update causes trouble, pick an older one here.');
    assert.deepEqual(await page.locator('.version-number').allTextContents(), ['0.2.2 (newest, installed)', '0.2.1']);
    await page.locator('.dialog-buttons .button', { hasText: 'Download' }).click();
    assert.equal(await page.locator('#toast').textContent(), 'Pick a version first.');
    assert.equal(await page.locator('.shade').count(), 1);
    await page.locator('.version-row', { hasText: '0.2.1' }).click();
    await page.locator('.dialog-buttons .button', { hasText: 'Download' }).click();
    assert.equal((await messages(page)).at(-1), `plugin open ${SITE}/plugins/tolvane/download/versions/Tolvane-0.2.1-Windows.zip`);
    await page.context().close();
  });

  test('no list: the plain version and the "Could not load" dialog with the product page', async () => {
    const page = await openPage(browser, { versions: null });
    await page.waitForTimeout(300);
    const button = page.locator('.version-button');
    assert.equal(await button.textContent(), 'v0.2.2');
    assert.equal(await button.getAttribute('title'), 'Tolvane 0.2.2. Click for updates and older versions.');
    await button.click();
    assert.equal(await page.locator('.dialog-title').textContent(), 'Tolvane 0.2.2');
    assert.equal(await page.locator('.dialog-text').textContent(),
      'Could not load the list of Tolvane versions. Check your internet connection, or find them on the Tolvane page.');
    await page.locator('.dialog-buttons .button', { hasText: 'Open the page' }).click();
    assert.equal((await messages(page)).at(-1), `plugin open ${SITE}/plugins/tolvane/`);
    await page.context().close();
  });
});
