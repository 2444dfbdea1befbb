// Start-up, windowStart, incoming patches and parameters, parameter gestures and echoes.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPage, calls, messages, clearCalls, nativeState, nativeParameter, greet, dragBy,
  knobText, decoded, base64Text, waitForCall, isStateWrite, PAGE_FILE } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const storedRecord = {
  patch: { sources: [{ sample: { id: 'file-1', name: 'Kick' } }, {}], transitions: [{ length: 2 }], mix: 0.5, playMode: 1 },
  presetName: 'Stored', category: 'fx', edited: true,
};

describe('opening', () => {
  test('without bridge functions the editor shows and nothing is sent, without errors', async () => {
    const errors = [];
    const page = await openPage(browser, { bridge: false, errors, clock: true });
    await page.evaluate(() => {
      window.__posted = 0;
      window.addEventListener('message', () => { window.__posted += 1; });
    });
    await page.locator('.section-title', { hasText: 'Output' }).waitFor();
    await page.locator('.segment', { hasText: 'Ping-pong' }).click();
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => window.__posted), 0);
    assert.equal(await page.locator('.preset-name').textContent(), 'Voice to Loop*');
    assert.deepEqual(await page.locator('.tab').allTextContents(), ['Morph', 'Presets']);
    const colours = await page.evaluate(() => {
      const style = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
      return [style('.sheet', 'backgroundColor'), style('.segment.on', 'backgroundColor'), style('.preset-name', 'color'),
        style('.sheet', 'color'), document.querySelector('.sheet').classList.contains('theme-tolvane')];
    });
    assert.deepEqual(colours, ['rgb(25, 20, 31)', 'rgb(94, 230, 200)', 'rgb(255, 176, 102)', 'rgb(244, 234, 216)', true]);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  test('start-up sends note release, monitor, size and hello, in this order, and nothing else', async () => {
    // on a 1366 × 768 screen the default scale is below 1, so the page asks for a smaller window
    const page = await openPage(browser, { clock: true, screen: { width: 1366, height: 768 } });
    const sent = await calls(page);
    assert.deepEqual(sent.map((c) => c.name), ['postMessage', 'postMessage', 'postMessage', 'postMessage']);
    const texts = sent.map((c) => c.args[0]);
    assert.equal(texts[0], 'plugin note 60 0');
    assert.equal(texts[1], 'plugin monitor on');
    assert.match(texts[2], /^plugin size 1240 860 \d+ \d+$/);
    assert.equal(texts[3], 'plugin hello');
    assert.equal(await page.title(), 'Tolvane');
    await page.context().close();
  });
  test('the built-in sounds and the version list are asked for only after the first picture is out', async () => {
    const context = await browser.newContext({ viewport: { width: 1240, height: 860 } });
    const page = await context.newPage();
    await page.route('https://**', (route) => route.abort());
    await page.addInitScript(() => {
      window.__starts = [];
      const note = (what) => window.__starts.push([what, performance.now()]);
      const OwnWorker = window.Worker;
      window.Worker = function Worker(...args) { note('worker'); return new OwnWorker(...args); };
      const ownFetch = window.fetch;
      window.fetch = (...args) => { note('fetch'); return ownFetch(...args); };
    });
    await page.goto(pathToFileURL(PAGE_FILE).href);
    await page.waitForFunction(() => window.__starts.length >= 2, null, { timeout: 10000 });
    const { starts, frame } = await page.evaluate(() => ({
      starts: window.__starts, frame: performance.getEntriesByName('tolvane-first-render')[0].startTime }));
    assert.deepEqual(starts.map(([what]) => what).sort(), ['fetch', 'worker']);
    for (const [what, at] of starts) assert.ok(at > frame, `${what} at ${at} ms, the first picture at ${frame} ms`);
    await context.close();
  });
});

describe('windowStart', () => {
  test('without a stored patch: all ten parameters in one gesture each, then settings and patch', async () => {
    const page = await openPage(browser, { clock: true });
    await clearCalls(page);
    await greet(page, { slots: 'a|b|c' });
    let sent = await calls(page);
    const values = sent.filter((c) => c.name === 'setParameterValue').map((c) => c.args);
    assert.deepEqual(values, [[0, 0], [1, 0], [2, 0], [3, 0], [4, 1], [5, 5], [6, 250], [7, 1], [8, 1], [9, 0]]);
    assert.equal(sent.filter((c) => c.name === 'editParameter' && c.args[1] === true).length, 10);
    assert.equal(sent.filter((c) => c.name === 'setState').length, 0);
    await page.clock.runFor(121);
    sent = await waitForCall(page, isStateWrite);
    const states = sent.filter((c) => c.name === 'setState');
    assert.deepEqual(states.map((c) => c.args[0]), ['settings', 'patch']);
    assert.match(decoded(states[0].args[1]), /^param morph 0\nparam sync 1\n/);
    const record = JSON.parse(decoded(states[1].args[1]));
    assert.equal(record.presetName, 'Voice to Loop');
    assert.equal(record.edited, false);
    assert.equal(record.patch.sources.length, 3);
    await page.clock.runFor(350);
    const ends = (await calls(page)).filter((c) => c.name === 'editParameter' && c.args[1] === false);
    assert.equal(ends.length, 10);
    await page.context().close();
  });

  test('a stored patch arriving first is shown and nothing is sent at windowStart', async () => {
    const page = await openPage(browser, { clock: true });
    await clearCalls(page);
    await nativeState(page, 'windowStorage', '');
    await nativeState(page, 'patch', base64Text(JSON.stringify(storedRecord)), { raw: true });
    await page.clock.runFor(61);
    assert.equal(await page.locator('.preset-name').textContent(), 'Stored*');
    assert.equal(await knobText(page, 'mix'), '100%', 'the host parameters win over the stored values');
    await nativeState(page, 'windowStart', 'file-1|');
    await page.clock.runFor(1000);
    assert.deepEqual((await calls(page)).filter((c) => c.name !== 'postMessage'), []);
    await page.context().close();
  });

  test('a patch equal to the last patch text is ignored; an unreadable one leaves the editor as it was', async () => {
    const page = await openPage(browser, { clock: true });
    const warnings = [];
    page.on('console', (message) => warnings.push(message.text()));
    const text = base64Text(JSON.stringify(storedRecord));
    await nativeState(page, 'patch', text, { raw: true });
    await page.clock.runFor(61);
    await page.locator('.segment', { hasText: 'Once' }).click();
    await nativeState(page, 'patch', text, { raw: true });
    await page.clock.runFor(61);
    assert.equal(await page.locator('.segment.on', { hasText: 'Once' }).count(), 1);
    await nativeState(page, 'patch', '%%% not base64', { raw: true });
    await nativeState(page, 'patch', base64Text('[1, 2'), { raw: true });
    await page.clock.runFor(61);
    assert.equal(await page.locator('.segment.on', { hasText: 'Once' }).count(), 1);
    assert.equal(warnings.filter((w) => w === 'Tolvane: the saved patch could not be read').length, 2);
    await page.context().close();
  });
});

describe('parameters', () => {
  async function livePage() {
    const page = await openPage(browser, { clock: true });
    await greet(page);
    await page.clock.runFor(1000);
    await waitForCall(page, isStateWrite);
    await clearCalls(page);
    return page;
  }
  const ofIndex = (sent, index) => sent.filter((c) => (c.name === 'editParameter' || c.name === 'setParameterValue') && c.args[0] === index);

  test('two changes 200 ms apart make one gesture that ends 350 ms after the second', async () => {
    const page = await livePage();
    await dragBy(page, '.knob[data-key="mix"] .knob-dial', -20);
    await page.clock.runFor(200);
    await dragBy(page, '.knob[data-key="mix"] .knob-dial', -20);
    await page.clock.runFor(349);
    let mix = ofIndex(await calls(page), 7);
    assert.deepEqual(mix.map((c) => [c.name, typeof c.args[1] === 'boolean' ? c.args[1] : 'value']),
      [['editParameter', true], ['setParameterValue', 'value'], ['setParameterValue', 'value']]);
    await page.clock.runFor(2);
    mix = ofIndex(await calls(page), 7);
    assert.deepEqual(mix.at(-1).args, [7, false]);
    assert.equal(await knobText(page, 'mix'), '78%');
    await page.context().close();
  });

  test('a host value within 700 ms of the page\'s own edit is ignored; a later one is taken', async () => {
    const page = await livePage();
    await dragBy(page, '.knob[data-key="mix"] .knob-dial', -20);
    await page.clock.runFor(500);
    await nativeParameter(page, 7, 0.3);
    await page.clock.runFor(100);
    assert.equal(await knobText(page, 'mix'), '89%');
    await page.clock.runFor(200);
    await nativeParameter(page, 7, 0.3);
    await page.clock.runFor(61);
    assert.equal(await knobText(page, 'mix'), '30%');
    await page.context().close();
  });

  test('host values arrive in host coding, mark the patch edited, and unknown indexes are ignored', async () => {
    const page = await livePage();
    await nativeParameter(page, 1, 1);
    await nativeParameter(page, 9, -6);
    await nativeParameter(page, 12, 1);
    await page.clock.runFor(61);
    assert.equal(await page.locator('.segment.on', { hasText: 'Free' }).count(), 1);
    assert.equal(await knobText(page, 'outputLevel'), '-6.0');
    assert.equal(await page.locator('.preset-name').textContent(), 'Voice to Loop*');
    assert.deepEqual(await calls(page), [], 'nothing is sent back');
    await page.context().close();
  });

  test('monitor messages drive the morph readout on the next frame and survive a render', async () => {
    const page = await livePage();
    await nativeState(page, 'windowMonitor', JSON.stringify({ playing: true, position: 0.2, amount: 0.42, segment: 1, left: 0.5, right: 0.5 }));
    await nativeState(page, 'windowMonitor', 'not json');
    await page.clock.runFor(20);
    assert.equal(await page.locator('.morph-readout').getAttribute('aria-label'), 'B → C · 42%');
    await page.locator('.segment', { hasText: 'Ping-pong' }).click();
    await page.clock.runFor(20);
    assert.equal(await page.locator('.morph-readout').getAttribute('aria-label'), 'B → C · 42%');
    await page.context().close();
  });

  // A change of the document's text makes the Linux web view lay out and paint far more than the
  // readout; a whole timeline drawn 30 times a second costs a good share of a core too.
  test('monitor frames change no text of the document; play marks redraw only their own places', async () => {
    const page = await livePage();
    await page.clock.runFor(1000);
    await page.evaluate(() => {
      window.__changes = 0;
      window.__names = 0;
      new MutationObserver((records) => { window.__changes += records.length; })
        .observe(document.documentElement, { childList: true, subtree: true, characterData: true });
      new MutationObserver((records) => { window.__names += records.length; })
        .observe(document.querySelector('.morph-readout'), { attributes: true, attributeFilter: ['aria-label'] });
    });
    const pixels = () => page.evaluate(() => ['.timeline', '.curve-editor'].map((selector) => {
      const canvas = document.querySelector(selector);
      return { width: canvas.width, data: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data) };
    }));
    // the pixel columns where two pictures differ
    const changedColumns = (a, b) => {
      const columns = new Set();
      for (let i = 0; i < a.data.length; ++i) if (a.data[i] !== b.data[i]) columns.add(Math.floor(i / 4) % a.width);
      return [...columns].sort((x, y) => x - y);
    };
    const frame = (fields) => nativeState(page, 'windowMonitor', JSON.stringify({ amount: 0.5, segment: 0, left: 0.1, right: 0.1, ...fields }));
    const idle = { playing: false, position: 0 };
    for (let i = 0; i < 60; ++i) {
      await frame(idle);
      await page.clock.runFor(17);
    }
    const still = await pixels();
    await page.evaluate(() => {
      window.__draws = [];
      for (const selector of ['.timeline', '.curve-editor']) {
        const context = document.querySelector(selector).getContext('2d');
        for (const name of ['fillRect', 'clearRect', 'drawImage', 'stroke', 'fillText', 'strokeRect']) {
          const original = context[name];
          context[name] = function spied(...args) {
            window.__draws.push([selector, name, ...args.filter((arg) => typeof arg === 'number')]);
            return original.apply(this, args);
          };
        }
      }
    });
    const at = [];
    for (const [position, amount] of [[0.1, 0.5], [0.1, 0.5], [0.12, 0.6], [0.14, 0.7]]) {
      await frame({ playing: true, position, amount });
      await page.clock.runFor(17);
      at.push(await pixels());
    }
    assert.equal(await page.evaluate(() => window.__changes), 0, 'no text or element of the document changed');
    assert.equal(await page.evaluate(() => window.__names), 3, 'the readout is named once for each new text');
    assert.equal(await page.locator('.morph-readout').getAttribute('aria-label'), 'A → B · 70%');
    const draws = await page.evaluate(() => window.__draws);
    const wide = draws.filter(([, name, ...numbers]) => !['fillRect', 'clearRect', 'drawImage'].includes(name)
      || (name === 'drawImage' ? numbers[6] : numbers[2]) > 12);
    assert.ok(draws.length > 0, 'the marks are drawn');
    assert.deepEqual(wide, [], 'no picture is drawn again, only the marks and what was under them');
    const [timeline, curve] = [0, 1];
    const { width } = still[timeline];
    const columnsNear = (columns, share, reach) => columns.length > 0
      && columns.every((x) => Math.abs(x - share * width) <= reach);
    assert.ok(columnsNear(changedColumns(still[timeline], at[0][timeline]), 0.1, 8), 'the line is drawn at its place only');
    assert.deepEqual(changedColumns(at[0][timeline], at[1][timeline]), [], 'the same place draws nothing new');
    const moved = changedColumns(at[1][timeline], at[2][timeline]);
    assert.ok(moved.every((x) => Math.abs(x - 0.1 * width) <= 8 || Math.abs(x - 0.12 * width) <= 8), `moved: ${moved}`);
    assert.ok(changedColumns(still[curve], at[3][curve]).length > 0, 'the curve shows where the transition is');
    assert.ok(changedColumns(still[curve], at[3][curve]).length <= 4, 'as a line');
    await frame(idle);
    await page.clock.runFor(17);
    const after = await pixels();
    assert.deepEqual(changedColumns(still[timeline], after[timeline]), [], 'stopping restores the timeline exactly');
    assert.deepEqual(changedColumns(still[curve], after[curve]), [], 'and the curve');
    await page.context().close();
  });

  test('window storage: lines without a tab or with a leading tab are skipped; writes are sent', async () => {
    const page = await livePage();
    const storage = ['abc', '\tnokey', `pellaryPresetPreview\t${base64Text('off')}`].join('\n');
    await nativeState(page, 'windowStorage', storage);
    assert.equal(await page.locator('.preview-switch').textContent(), '🔇');
    assert.equal(await page.evaluate(() => [localStorage.getItem('abc'), localStorage.getItem('')]).then(JSON.stringify), '[null,null]');
    await page.locator('.preview-switch').click();
    await page.evaluate(() => localStorage.removeItem('gone'));
    assert.deepEqual(await messages(page), [`plugin store pellaryPresetPreview|${base64Text('on')}`, 'plugin store gone|']);
    await page.context().close();
  });
});
