// Presets, recording, the inbox and Write audio against the native editor (tolvane-headless):
// the files it writes, the drag it starts, the take and the handed-over sounds it serves.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './harness.mjs';
import { floatWavFile, sampleMessages, toastText } from './sound_files.mjs';
import { haveHeadless, HEADLESS, nativeRecord, openNativePage, pumpUntil, startNative } from './native.mjs';

const skip = haveHeadless ? false : `${HEADLESS} is not built`;
let browser;
before(async () => { if (!skip) browser = await launchBrowser(); });
after(async () => { if (browser) await browser.close(); });

// 44 header bytes and 8 bytes a frame (32-bit float stereo).
const wavBytes = (beats, bpm = 120, rate = 48000) => 44 + Math.round((beats * 60 / bpm) * rate) * 8;

async function session(run) {
  const native = startNative();
  const errors = [];
  const page = await openNativePage(browser, native, { errors });
  try {
    await run(page, native);
    assert.deepEqual(errors, []);
  } finally {
    await page.context().close();
    await native.stop();
  }
}

const sent = (page) => page.evaluate(() => window.__calls.filter((c) => c.name === 'postMessage').map((c) => c.args[0]));

describe('Write audio and preset cards with the native editor', { skip }, () => {
  test('a click saves the 8-bar morph into the clips folder and the toast names the file', () => session(async (page, native) => {
    await page.locator('.header .write-audio').click();
    const toast = await pumpUntil(page, native, async () => {
      const text = await toastText(page);
      return text.startsWith('Saved ') ? text : null;
    });
    assert.equal(toast, 'Saved Tolvane Voice to Loop 8 bars.wav to Documents/Tolvane Clips: drag it into a clip');
    const file = join(native.folders.clips, 'Tolvane Voice to Loop 8 bars.wav');
    assert.equal(statSync(file).size, wavBytes(32));
  }));

  test('a drag of the Output section button hands one file to the host drag; a card drag renders the preset', () => session(async (page, native) => {
    const button = await page.locator('.morphoutputsection .write-audio').boundingBox();
    const [x, y] = [button.x + button.width / 2, button.y + button.height / 2];
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 12, y + 3);
    await page.mouse.move(x + 40, y + 10);
    await page.mouse.up();
    await pumpUntil(page, native, () => native.drags.length > 0);
    assert.deepEqual(native.drags, [join(native.folders.drag, 'Tolvane Voice to Loop 8 bars.wav')]);
    assert.equal(statSync(native.drags[0]).size, wavBytes(32));

    await page.locator('.tab[data-page="presets"]').click();
    const card = await page.locator('.preset-card', { hasText: 'Two Voices' }).boundingBox();
    await page.mouse.move(card.x + 40, card.y + 40);
    await page.mouse.down();
    await page.mouse.move(card.x + 60, card.y + 60, { steps: 3 });
    await page.mouse.up();
    await pumpUntil(page, native, () => native.drags.length > 1);
    assert.equal(native.drags[1], join(native.folders.drag, 'Tolvane Two Voices 4 bars.wav'));
    assert.equal(statSync(native.drags[1]).size, wavBytes(16));
    assert.equal(await page.locator('.preset-name').textContent(), 'Voice to Loop', 'the drag did not load the preset');
    assert.deepEqual(existsSync(native.folders.clips) ? readdirSync(native.folders.clips) : [], [], 'nothing was saved');
  }));
});

// A 16-bit PCM mono WAV of a tone.
function handoffWav(path, frequency) {
  const frames = 22050;
  const bytes = Buffer.alloc(44 + frames * 2);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length - 8, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(22050, 24);
  bytes.writeUInt32LE(44100, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(frames * 2, 40);
  for (let i = 0; i < frames; ++i) bytes.writeInt16LE(Math.round(12000 * Math.sin((2 * Math.PI * frequency * i) / 22050)), 44 + 2 * i);
  writeFileSync(path, bytes);
}

describe('inbox with the native editor', { skip }, () => {
  test('Set A and B with three handed-over sounds: the sounds arrive and the plug-in holds A, B, C', () => session(async (page, native) => {
    mkdirSync(native.folders.handoff, { recursive: true });
    const time = Date.now() - 5 * 60000;
    const id = `bells-${time}`;
    writeFileSync(join(native.folders.handoff, `${id}.json`),
      JSON.stringify({ name: 'Night Bells', from: 'Nimbrel', time, sounds: [{ name: 'Bell 1' }, { name: 'Bell 2' }, { name: 'Bell 3' }] }));
    [220, 330, 440].forEach((frequency, k) => handoffWav(join(native.folders.handoff, `${id}-${k + 1}.wav`), frequency));

    await page.locator('.inbox-button').click();
    await pumpUntil(page, native, () => page.locator('.inbox-row').count());
    assert.equal(await page.locator('.inbox-sounds').textContent(), 'Bell 1 → Bell 2 → Bell 3 · 5 min ago');
    await page.locator('.inbox-set').click();
    const record = await pumpUntil(page, native, async () => {
      const stored = await nativeRecord(native);
      const [line] = await native.command('getstate source2');
      return stored.patch.sources[2].sample?.id === `handoff-${id}-3` && line.length > 'state source2 '.length ? stored : null;
    });
    assert.deepEqual(record.patch.sources.map((source) => [source.sample.id, source.sample.name, source.start, source.end]),
      [1, 2, 3].map((k) => [`handoff-${id}-${k}`, `Bell ${k}`, 0, 1]));
    assert.equal(record.patch.transitions.length, 2);
    assert.equal(record.edited, true);
    await pumpUntil(page, native, async () => (await page.locator('.source-card .card-name').allTextContents()).join() === 'A · Bell 1,B · Bell 2,C · Bell 3');
  }));
});

describe('recording with the native editor', { skip }, () => {
  test('a stereo sidechain take with a silent right channel becomes a mono sound of card B; saving keeps it', () => session(async (page, native) => {
    const frames = 48000;
    const left = Float32Array.from({ length: frames }, (_, i) => 0.5 * Math.sin((2 * Math.PI * 330 * i) / 48000));
    const file = floatWavFile('sidechain take.wav', 48000, [left, new Float32Array(frames)]);

    await page.locator('.source-card[data-source="B"] .record-button').click();
    await pumpUntil(page, native, () => page.locator('.record-source option').count());
    await page.locator('.record-source').selectOption('sidechain');
    await page.locator('.record-channels').selectOption('stereo');
    await page.locator('.record-go').click();
    await pumpUntil(page, native, async () => (await sent(page)).includes('plugin record start'));
    await native.command(`sidechain ${file}`);
    await native.command(`run ${frames}`);
    await pumpUntil(page, native, async () => (await page.locator('.record-time').textContent()) === '1.0 s');
    await page.locator('.record-go').click();
    await pumpUntil(page, native, async () => (await page.locator('.shade').count()) === 0);
    const messages = await pumpUntil(page, native, async () => {
      const all = await sent(page);
      return sampleMessages(all).transfers.some((transfer) => transfer.id.startsWith('recording-')) ? all : null;
    });
    const [transfer] = sampleMessages(messages).transfers.filter((t) => t.id.startsWith('recording-'));
    assert.equal(transfer.slot, 1);
    assert.match(transfer.id, /^recording-\d+$/);
    assert.deepEqual([transfer.name, transfer.channels, transfer.rate], ['Recording 1', 1, 48000]);
    assert.ok(transfer.frames > 47000 && transfer.frames <= frames, `${transfer.frames} frames`);
    assert.equal(await page.locator('.source-card[data-source="B"] .card-name').textContent(), 'B · Recording 1');

    await page.locator('.save-button').click();
    await page.locator('.dialog input').fill('Take One');
    await page.keyboard.press('Enter');
    assert.equal(await toastText(page), 'Saved the Tolvane preset "Take One"');
    const kept = join(native.folders.presetData, `preset-sample-${transfer.id}.bin`);
    await pumpUntil(page, native, () => existsSync(kept));
  }));
});
