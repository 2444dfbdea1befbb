// Mouse gestures on the editing views: the curve editor, the timeline, the source cards and the
// transition fields; results are read from the patch the page writes. The page runs on
// Playwright's clock: time moves only where a test moves it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, patchAfter, factoryPreset } from './harness.mjs';
import { livePage as liveOnWallClock } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const livePage = (b) => liveOnWallClock(b, { clock: true });

// Screen position of curve coordinates (x 0 … 1000, value 0 … 1) on the curve editor, kept a few
// pixels inside its edges so that a press lands on it at any zoom.
async function curveAt(page, x, value) {
  const box = await page.locator('.curve-editor').boundingBox();
  const height = await page.locator('.curve-editor').evaluate((canvas) => canvas.clientHeight);
  const layoutY = (1 - value) * (height - 4) + 2;
  const screenX = Math.min(box.x + box.width - 3, Math.max(box.x + 3, box.x + (x / 1000) * box.width));
  return { x: screenX, y: box.y + (layoutY / height) * box.height, scale: box.height / height };
}

async function press(page, from, to = from) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  if (to !== from) await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

describe('curve editor', () => {
  test('a tap adds a point snapped to 5 with bend 0; a second tap on it deletes it', async () => {
    const page = await livePage(browser);
    let patch = await patchAfter(page, async () => press(page, await curveAt(page, 251, 0.8)));
    const added = patch.allCurve.find(([x]) => x > 200 && x < 300);
    assert.ok(added, JSON.stringify(patch.allCurve));
    assert.equal(added[0] % 5, 0);
    assert.ok(Math.abs(added[0] - 250) <= 5 && Math.abs(added[1] - 0.8) < 0.02 && added[2] === 0, JSON.stringify(added));
    assert.equal(patch.allCurve.length, 4);
    patch = await patchAfter(page, async () => press(page, await curveAt(page, added[0], added[1])));
    assert.equal(patch.allCurve.length, 3, 'the tap within 350 ms deleted the new point');
    await page.context().close();
  });

  test('a double tap deletes a point; taps 350 ms or further apart do not', async () => {
    const page = await livePage(browser);
    const middle = await curveAt(page, 500, 0.5);
    await press(page, middle);
    await page.clock.runFor(350);
    let patch = await patchAfter(page, () => press(page, middle));
    assert.equal(patch.allCurve.length, 3);
    await page.clock.runFor(400);
    patch = await patchAfter(page, async () => { await press(page, middle); await page.clock.runFor(349); await press(page, middle); }, 2);
    assert.deepEqual(patch.allCurve.map(([x]) => x), [0, 1000]);
    await page.context().close();
  });

  test('point drags clamp: the last point stops at 999, a middle one just after its neighbour, the first reaches 0', async () => {
    const page = await livePage(browser);
    const box = await page.locator('.curve-editor').boundingBox();
    let patch = await patchAfter(page, async () => press(page, await curveAt(page, 1000, 1), { x: box.x + box.width + 80, y: box.y - 40 }));
    assert.deepEqual(patch.allCurve.at(-1).slice(0, 2), [999, 1]);
    patch = await patchAfter(page, async () => press(page, await curveAt(page, 500, 0.5), { x: box.x - 60, y: box.y + box.height + 30 }));
    assert.deepEqual(patch.allCurve[1].slice(0, 2), [1, 0]);
    assert.equal(patch.allCurve[1][2], -0.6, 'the bend stays');
    await page.clock.runFor(400);
    patch = await patchAfter(page, async () => {
      await press(page, await curveAt(page, 0, 0), await curveAt(page, 300, 0.2));
    });
    assert.equal(patch.allCurve[0][0], 0, 'the first point cannot pass the second at x 1');
    await page.context().close();
  });

  test('dragging a line bends it: down on a rising segment is positive, down on a falling one negative; the wheel adds 0.1', async () => {
    const page = await livePage(browser);
    await page.locator('.timeline').click({ position: { x: 30, y: 60 } });
    assert.equal(await page.locator('.curve-tab.on').textContent(), 'A → B');
    await patchAfter(page, () => page.locator('.shape-button', { hasText: 'Linear' }).click());
    const { scale } = await curveAt(page, 0, 0);
    const start = await curveAt(page, 500, 0.5);
    let patch = await patchAfter(page, () => press(page, start, { x: start.x, y: start.y + 40 * scale }));
    assert.ok(Math.abs(patch.transitions[0].curve[0][2] - 0.5) < 0.03, JSON.stringify(patch.transitions[0].curve));
    assert.equal(patch.allCurve.length, 3, 'the shared curve is untouched');

    // dragged a little past the top and the bottom: the values stop at 1 and 0 whatever the zoom's rounding
    await patchAfter(page, async () => press(page, await curveAt(page, 0, 0), await curveAt(page, 0, 1.05)));
    await page.clock.runFor(400);
    patch = await patchAfter(page, async () => press(page, await curveAt(page, 1000, 1), await curveAt(page, 1000, -0.05)));
    const falling = patch.transitions[0].curve;
    assert.deepEqual(falling.map(([, y]) => y), [1, 0], JSON.stringify(falling));
    assert.ok(falling[0][0] <= 5 && falling[1][0] >= 990, JSON.stringify(falling));
    patch = await patchAfter(page, async () => {
      const { x, y } = await curveAt(page, 300, 0.3);
      await press(page, { x, y }, { x, y: y + 80 * scale });
    });
    const bend = patch.transitions[0].curve[0][2];
    assert.ok(Math.abs(bend - (0.5 - 1)) < 0.03, `from 0.5, 80 px down a falling line: ${JSON.stringify(patch.transitions[0].curve)}`);

    patch = await patchAfter(page, async () => {
      const { x, y } = await curveAt(page, 600, 0.6);
      await page.mouse.move(x, y);
      await page.mouse.wheel(0, 100);
    });
    assert.ok(Math.abs(patch.transitions[0].curve[0][2] - (bend + 0.1)) < 1e-9, 'a downward scroll adds 0.1');
    await page.context().close();
  });

  test('Reset to All gives the transition the shared curve again', async () => {
    const page = await livePage(browser);
    await page.locator('.curve-tab', { hasText: 'A → B' }).click();
    assert.equal(await page.locator('.curve-status .edited-tag').count(), 1);
    const patch = await patchAfter(page, () => page.locator('.reset-curve').click());
    assert.equal(patch.transitions[0].curve, null);
    assert.equal(await page.locator('.reset-curve').isDisabled(), true);
    await page.context().close();
  });
});

describe('timeline', () => {
  test('a boundary drag snaps by quarters and never goes below 0.25', async () => {
    const page = await livePage(browser);
    const box = await page.locator('.timeline').boundingBox();
    const boundary = { x: box.x + box.width / 2, y: box.y + box.height * 0.6 };
    let patch = await patchAfter(page, () => press(page, boundary, { x: boundary.x + box.width / 8, y: boundary.y }));
    assert.deepEqual(patch.transitions.map((t) => t.length), [5, 4]);
    // the boundary now lies at 5 of 9 bars
    patch = await patchAfter(page, () => press(page, { x: box.x + box.width * (5 / 9), y: boundary.y }, { x: box.x - 50, y: boundary.y }));
    assert.deepEqual(patch.transitions.map((t) => t.length), [0.25, 4]);
    await page.context().close();
  });

  test('a click on a lane selects its transition for the Curves section', async () => {
    const page = await livePage(browser);
    const box = await page.locator('.timeline').boundingBox();
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height * 0.3);
    assert.equal(await page.locator('.curve-tab.on').textContent(), 'B → C');
    assert.equal(await page.locator('.curve-status strong').textContent(), 'B → C');
    assert.equal(await page.locator('.reset-curve').isDisabled(), true);
    assert.equal(await page.locator('.length-select').getAttribute('title'), 'the length of B → C');
    await page.context().close();
  });
});

describe('transition fields', () => {
  test('with all transitions selected, a type sets every transition; mixed types light none', async () => {
    const page = await livePage(browser);
    assert.equal(await page.locator('.type-choice .segment.on').count(), 0);
    const patch = await patchAfter(page, () => page.locator('.type-choice .segment', { hasText: 'Granular' }).click());
    assert.deepEqual(patch.transitions.map((t) => t.type), [3, 3]);
    assert.equal(await page.locator('.type-choice .segment.on').textContent(), 'Granular');
    await page.context().close();
  });

  test('a length choice applies to the selected transition only', async () => {
    const page = await livePage(browser);
    await page.locator('.curve-tab', { hasText: 'B → C' }).click();
    const patch = await patchAfter(page, () => page.locator('.length-select').selectOption({ label: '12 bars' }));
    assert.deepEqual(patch.transitions.map((t) => t.length), [4, 12]);
    await page.context().close();
  });
});

describe('source cards', () => {
  test('the start handle dragged past the end stops 0.01 before it', async () => {
    const page = await livePage(browser);
    const wave = page.locator('.source-card[data-source="B"] .waveform');
    const box = await wave.boundingBox();
    const patch = await patchAfter(page, () => press(page, { x: box.x + box.width * 0.1, y: box.y + 20 }, { x: box.x + box.width + 30, y: box.y + 20 }));
    const { end } = factoryPreset('Voice to Loop').patch.sources[1];
    assert.ok(Math.abs(patch.sources[1].start - (end - 0.01)) < 1e-9, String(patch.sources[1].start));
    assert.equal(patch.sources[1].end, end);
    assert.notEqual(await page.locator('.source-card[data-source="B"] .time-start').textContent(), 'Start 0.2 s',
      'the times follow the handle');
    await page.context().close();
  });

  test('removing B leaves A and C joined by the transition that was A → B', async () => {
    const page = await livePage(browser);
    const patch = await patchAfter(page, () => page.locator('.source-card[data-source="B"] .card-remove').click());
    assert.deepEqual(patch.sources.map((s) => [s.sample.name, s.pitch]), [['Feel the sunrise', 0], ['Feel the sunrise', -12]]);
    assert.deepEqual(patch.transitions.map((t) => t.type), [1]);
    assert.equal(await page.locator('.card-remove').count(), 0, 'two sources have no remove button');
    await page.context().close();
  });

  test('pitch, gain and loop write the source', async () => {
    const page = await livePage(browser);
    const card = page.locator('.source-card[data-source="A"]');
    // the pitch list takes its 49 options when it is first reached
    assert.equal(await card.locator('.pitch-select option').count(), 1);
    await card.locator('.pitch-select').focus();
    assert.equal(await card.locator('.pitch-select option').count(), 49);
    assert.equal(await card.locator('.pitch-select').inputValue(), '0');
    let patch = await patchAfter(page, () => card.locator('.pitch-select').selectOption({ label: 'Pitch -12 st' }));
    assert.equal(patch.sources[0].pitch, -12);
    patch = await patchAfter(page, () => card.locator('.gain-slider input').fill('-6.5'));
    assert.equal(patch.sources[0].gain, -6.5);
    assert.equal(await card.locator('.gain-slider .slider-text').textContent(), '-6.5 dB');
    patch = await patchAfter(page, () => card.locator('.switch').click());
    assert.equal(patch.sources[0].loop, false);
    await page.context().close();
  });
});
