// Write audio in the real page: the click and drag gestures on both buttons, names and beats,
// the preset card drag with its sound transfers, and the windowSaved toasts.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, greet, messages, clearCalls, nativeState, nativeParameter, base64Text, decoded, waitForCall, isStateWrite } from './harness.mjs';
import { burstFile, dropOn, fileFor, livePage, nextStateWrite, sampleMessages, toastText } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const FEEL = { id: 'sound-preset-feel-the-sunrise', file: 'feel-the-sunrise.wav', name: 'Feel the sunrise' };
const WE = { id: 'sound-preset-we-are-the-dreamers', file: 'we-are-the-dreamers.wav', name: 'We are the dreamers' };
const renders = async (page) => (await messages(page)).filter((text) => /^plugin render(audio|preset) /.test(text));

// Presses the primary button on the element, moves by (dx, dy) in a few steps and releases.
async function pressMove(page, locator, dx, dy = 0) {
  const box = await locator.boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}

describe('Write audio', () => {
  test('a click on either button saves the 8-bar morph: name, beats and the toast', async () => {
    const page = await livePage(browser);
    await page.locator('.header .write-audio').click();
    assert.deepEqual(await renders(page), ['plugin renderaudio save Tolvane Voice to Loop 8 bars.wav|32']);
    assert.equal(await toastText(page), 'Saving to Documents/Tolvane Clips…');
    assert.equal(await page.locator('.morphoutputsection .write-audio').getAttribute('title'),
      'drag into a clip slot or onto an audio track: the whole morph as audio at the DAW\'s tempo · click: save it to Documents/Tolvane Clips');
    await page.locator('.morphoutputsection .write-audio').click();
    assert.equal((await renders(page)).length, 2);
    await page.context().close();
  });

  test('a 5 px move is a click (save); a 7 px move is one drag render and its click is swallowed', async () => {
    const page = await livePage(browser);
    await pressMove(page, page.locator('.header .write-audio'), 3, 4);
    assert.deepEqual(await renders(page), ['plugin renderaudio save Tolvane Voice to Loop 8 bars.wav|32']);
    await clearCalls(page);
    await pressMove(page, page.locator('.header .write-audio'), 7, 0);
    assert.deepEqual(await renders(page), ['plugin renderaudio drag Tolvane Voice to Loop 8 bars.wav|32']);
    await page.locator('.header .write-audio').click();
    assert.deepEqual((await renders(page)).map((text) => text.split(' ')[2]), ['drag', 'save'], 'the mode went back to save');
    await page.context().close();
  });

  test('10 s in seconds mode at 120 beats per minute: 20 beats, named for 5 bars, the name cleaned', async () => {
    const page = await openPage(browser, { clock: true });
    const record = { patch: { lengthUnit: 1, sources: [{ sample: FEEL }, { sample: WE }], transitions: [{ length: 10 }] },
      presetName: 'Ten: "Seconds"*', category: 'fx', edited: true };
    await nativeState(page, 'patch', base64Text(JSON.stringify(record)), { raw: true });
    await nativeParameter(page, 3, 1); // the host's "Length in": seconds
    await greet(page, { slots: `${FEEL.id}|${WE.id}||||||` });
    await page.clock.runFor(150);
    await pressMove(page, page.locator('.morphoutputsection .write-audio'), 0, -20);
    assert.deepEqual(await renders(page), ['plugin renderaudio drag Tolvane Ten- -Seconds- 5 bars.wav|20']);
    await page.context().close();
  });

  test('without a sound in any slot: the toast and nothing sent', async () => {
    const page = await openPage(browser, { clock: true });
    await greet(page);
    await page.locator('.header .write-audio').click();
    assert.equal(await toastText(page), 'Give a source a sound first');
    assert.deepEqual(await renders(page), []);
    await page.context().close();
  });

  test('windowSaved: the saved file by its name, a problem as it is', async () => {
    const page = await openPage(browser);
    await nativeState(page, 'windowSaved', 'C:\\Users\\Ann\\Documents\\Tolvane Clips\\Tolvane Morph 1 bar 2.wav');
    assert.equal(await toastText(page), 'Saved Tolvane Morph 1 bar 2.wav to Documents/Tolvane Clips: drag it into a clip');
    await nativeState(page, 'windowSaved', '/home/ann/Documents/Tolvane Clips/A.wav');
    assert.equal(await toastText(page), 'Saved A.wav to Documents/Tolvane Clips: drag it into a clip');
    await nativeState(page, 'windowSaved', '!The morph could not be rendered: give a source a sound first.');
    assert.equal(await toastText(page), 'The morph could not be rendered: give a source a sound first.');
    await page.context().close();
  });
});

describe('preset card drag', () => {
  test('sends each sound no slot holds once, then renderpreset; the drag does not load the preset', async () => {
    const mine = { name: 'Mine', category: 'voice',
      patch: { sources: [{ sample: FEEL }, { sample: WE }, { sample: FEEL, pitch: 7 }], transitions: [{ length: 1 }, { length: 2 }] } };
    const page = await openPage(browser);
    await greet(page, { storage: `pellaryTolvanePresets\t${base64Text(JSON.stringify([mine]))}` });
    await waitForCall(page, isStateWrite);
    for (const letter of ['A', 'B', 'C']) {
      const path = burstFile(`own ${letter}.wav`, 48000, 100, 4800, 100, 0.5);
      await clearCalls(page);
      await dropOn(page, `.source-card[data-source="${letter}"]`, [fileFor(path, `own ${letter}.wav`, 'audio/wav')]);
      await nextStateWrite(page);
    }
    await page.locator('.tab[data-page="presets"]').click();
    await page.locator('.preset-category', { hasText: 'My presets' }).click();
    await clearCalls(page);
    await pressMove(page, page.locator('.preset-card', { hasText: 'Mine' }), 10, 10);
    await waitForCall(page, (c) => c.name === 'postMessage' && c.args[0].startsWith('plugin renderpreset'));
    const sent = await messages(page);
    const begins = sent.filter((text) => text.startsWith('plugin presetsamplebegin ')).map((text) => text.split('|')[0]);
    assert.deepEqual(begins, [`plugin presetsamplebegin ${FEEL.id}`, `plugin presetsamplebegin ${WE.id}`]);
    assert.equal(sent.filter((text) => text === 'plugin sampleend').length, 2);
    const [render] = await renders(page);
    const [head, beats, ids, settings] = render.split('|');
    assert.deepEqual([head, beats, ids], ['plugin renderpreset drag Tolvane Mine 3 bars.wav', '12', [FEEL.id, WE.id, FEEL.id].join(',')]);
    assert.match(decoded(settings), /^param morph 0\n[\s\S]*\nsource 0 1 1 1 7\ntransition 1 0 /);
    assert.equal(await page.locator('.preset-name').textContent(), 'Voice to Loop*', 'the click that ended the drag was swallowed');
    await page.context().close();
  });
});
