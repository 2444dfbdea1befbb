// Sound import and transfer in the real page: drops, the file chooser and each accepted format,
// trimming and normalising, the slot sync messages, fetches from the native side.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, greet, nativeState, base64Text, messages, waitForCall, isStateWrite, clearCalls } from './harness.mjs';
import { folder, floatWavFile, burstFile, soxFile, fileFor, dropOn, browse, livePage, nextStateWrite, sampleMessages,
  transferChannels, toastText } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const FEEL = { id: 'sound-preset-feel-the-sunrise', file: 'feel-the-sunrise.wav', name: 'Feel the sunrise' };
const WE = { id: 'sound-preset-we-are-the-dreamers', file: 'we-are-the-dreamers.wav', name: 'We are the dreamers' };
const CHUNK = 196608;

describe('slot sync', () => {
  test('at the first state write each sound goes once; the source sharing a sound gets sourceuse', async () => {
    const page = await openPage(browser);
    await greet(page);
    const all = await waitForCall(page, isStateWrite);
    const { transfers, uses, clears } = sampleMessages(all.filter((c) => c.name === 'postMessage').map((c) => c.args[0]));
    assert.deepEqual(transfers.map((t) => [t.slot, t.id, t.name, t.rate, t.channels, t.ended]), [
      [0, FEEL.id, FEEL.name, 48000, 1, true],
      [1, WE.id, WE.name, 48000, 1, true],
    ]);
    assert.ok(transfers[0].frames > 48000 && transfers[0].frames < 41260 * 48000 / 22050 + 2, `${transfers[0].frames} frames`);
    assert.deepEqual(uses, [`2 ${FEEL.id}`]);
    assert.deepEqual(clears, [], "empty slots stay empty");
    await page.context().close();
  });

  test('removing the last of three sources clears slot 2 at the next state write', async () => {
    const page = await livePage(browser);
    await page.locator('.source-card[data-source="C"] .card-remove').click();
    const { patch, messages: sent } = await nextStateWrite(page);
    assert.equal(patch.sources.length, 2);
    assert.deepEqual(sampleMessages(sent), { transfers: [], uses: [], clears: [2] });
    await page.context().close();
  });
});

describe('drops', () => {
  test('a stereo file dropped on a card lands in that source: one begin, parts of at most 196608 frames, one end', async () => {
    const frames = 240000;
    const path = floatWavFile('Drum Loop 120.wav', 48000, [new Float32Array(frames).fill(0.25), new Float32Array(frames).fill(-0.5)]);
    const page = await livePage(browser);
    await dropOn(page, '.source-card[data-source="B"]', [fileFor(path, 'Drum Loop 120.wav', 'audio/wav')]);
    const { patch, messages: sent } = await nextStateWrite(page);
    assert.match(patch.sources[1].sample.id, /^file-[0-9a-z]+-[0-9a-z]{6}$/);
    assert.deepEqual([patch.sources[1].sample.name, patch.sources[1].start, patch.sources[1].end], ['Drum Loop 120', 0, 1]);
    const { transfers, uses, clears } = sampleMessages(sent);
    assert.deepEqual([uses, clears], [[], []]);
    assert.equal(transfers.length, 1);
    const [transfer] = transfers;
    assert.deepEqual([transfer.slot, transfer.id, transfer.rate, transfer.channels, transfer.frames, transfer.name, transfer.ended],
      [1, patch.sources[1].sample.id, 48000, 2, frames, 'Drum Loop 120', true]);
    assert.deepEqual(transfer.parts.map((part) => part.length / 4), [CHUNK, frames - CHUNK, CHUNK, frames - CHUNK]);
    const [left, right] = transferChannels(transfer);
    assert.ok(left.every((v) => Math.abs(v - 0.445) < 1e-6), 'channel 0 first, normalised to 0.89 over both channels');
    assert.ok(right.every((v) => Math.abs(v + 0.89) < 1e-6));
    await page.context().close();
  });

  test('trimming and normalising figures; a loop name keeps the silence', async () => {
    const page = await livePage(browser);
    const cases = [
      // file name, frames sent
      ['Voice.wav', 73199 - 23760],
      ['Kick one-shot 120.wav', 73199 - 23760],
      ['Drum Loop 120.wav', 96000],
    ];
    for (const [name, frames] of cases) {
      const path = burstFile(name, 48000, 24000, 48000, 24000, 0.5);
      await dropOn(page, '.source-card[data-source="A"]', [fileFor(path, name, '')]);
      const { messages: sent } = await nextStateWrite(page);
      await clearCalls(page);
      const [transfer] = sampleMessages(sent).transfers;
      assert.equal(transfer.frames, frames, name);
      const [data] = transferChannels(transfer);
      const firstLoud = data.findIndex((v) => v !== 0);
      assert.equal(firstLoud, frames === 96000 ? 24000 : 240, name);
      assert.ok(Math.abs(data[firstLoud] - 0.89) < 1e-6, `${name}: peak ${data[firstLoud]}`);
      assert.equal(data[frames - 1], 0, name);
    }
    await page.context().close();
  });

  // rate of the file: at the host's (48 kHz) or resampled to it
  for (const rate of [48000, 44100]) {
    test(`an imported file at ${rate} Hz is read, decoded, trimmed and normalised in a worker: the page never reads its bytes`, async () => {
      const page = await livePage(browser);
      await page.evaluate(() => {
        window.__sent = [];
        window.__pageReads = 0;
        window.__pageDecodes = 0;
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function arrayBuffer() { window.__pageReads += 1; return read.call(this); };
        const decode = BaseAudioContext.prototype.decodeAudioData;
        BaseAudioContext.prototype.decodeAudioData = function decodeAudioData(...args) { window.__pageDecodes += 1; return decode.apply(this, args); };
        const post = Worker.prototype.postMessage;
        Worker.prototype.postMessage = function postMessage(message, transfer) {
          if (message && message.file) window.__sent.push([message.file.name, message.file.size]);
          post.call(this, message, transfer);
        };
      });
      // two seconds, the first channel loud from 0.5 s to 1.5 s
      const frames = rate * 2;
      const path = floatWavFile('Two channels.wav', rate, [new Float32Array(frames).fill(0.25, rate / 2, rate * 1.5), new Float32Array(frames)]);
      await dropOn(page, '.source-card[data-source="B"]', [fileFor(path)]);
      const { messages: sent } = await nextStateWrite(page);
      assert.deepEqual(await page.evaluate(() => [window.__sent, window.__pageReads, window.__pageDecodes]), [[['Two channels.wav', 44 + frames * 8]], 0, 0]);
      const [transfer] = sampleMessages(sent).transfers;
      assert.equal(transfer.rate, 48000);
      const channel = transferChannels(transfer)[0];
      if (rate === 48000) {
        assert.equal(transfer.frames, 73199 - 23760);
        assert.ok(Math.abs(channel[240] - 0.89) < 1e-6);
      } else {
        // the resampled edges ring for a few frames on either side
        assert.ok(Math.abs(transfer.frames - (73199 - 23760)) < 16, `${transfer.frames} frames`);
        assert.ok(Math.abs(channel.reduce((m, v) => Math.max(m, Math.abs(v)), 0) - 0.89) < 1e-6);
        // the peak is the edges' small overshoot, so the level between them comes out a little lower
        assert.ok(channel[transfer.frames >> 1] > 0.8 && channel[transfer.frames >> 1] < 0.89, `${channel[transfer.frames >> 1]} in the middle`);
      }
      await page.context().close();
    });
  }

  test('a window drop fills the first empty source, or appends one; with eight full it only shows a toast', async () => {
    const path = burstFile('Bell.wav', 48000, 0, 4800, 0, 0.3);
    const page = await livePage(browser);
    await dropOn(page, '.section-title', [fileFor(path, 'Bell.wav', 'audio/x-wav')]);
    const { patch, messages: sent } = await nextStateWrite(page);
    assert.deepEqual(patch.sources.map((s) => s.sample.name), [FEEL.name, WE.name, FEEL.name, 'Bell']);
    assert.equal(patch.transitions.length, 3);
    assert.deepEqual(sampleMessages(sent).transfers.map((t) => t.slot), [3]);

    const full = { patch: { sources: Array.from({ length: 8 }, (_, i) => ({ sample: i % 2 ? WE : FEEL })) }, presetName: 'Full', category: 'fx', edited: false };
    await nativeState(page, 'patch', base64Text(JSON.stringify(full)), { raw: true });
    await page.waitForSelector('.source-card[data-source="H"]');
    await dropOn(page, '.section-title', [fileFor(path, 'Bell.wav', 'audio/x-wav')]);
    await page.waitForFunction(() => document.querySelector('#toast').textContent.startsWith('All'));
    assert.equal(await toastText(page), 'All 8 sources have a sound: drop it on the card to replace');
    assert.equal(await page.locator('.source-card').count(), 8);
    await page.context().close();
  });

  test('drops without audio: the window names what the drag carried, a card asks for an audio file', async () => {
    const notes = join(folder, 'notes.txt');
    writeFileSync(notes, 'not audio');
    const page = await livePage(browser);
    await dropOn(page, '.section-title', [], { text: 'hello' });
    assert.equal(await toastText(page), 'No audio file came with this drag (it carried: text/plain).');
    await dropOn(page, '.source-card[data-source="A"]', [fileFor(notes, 'notes.txt', 'text/plain')]);
    assert.equal(await toastText(page), 'Drop an audio file (WAV, MP3, OGG, FLAC, AIFF)');
    await page.evaluate(() => window.dispatchEvent(new DragEvent('drop', { dataTransfer: new DataTransfer(), cancelable: true })));
    assert.equal(await toastText(page), 'No audio file came with this drag (it carried: nothing).');
    await page.context().close();
  });
});

describe('formats', () => {
  const tone = ['synth', '1', 'sine', '440', 'gain', '-3'];
  const formats = [
    // file name, sox options before the file, after it
    ['tone16.wav', ['-r', '44100', '-b', '16', '-c', '1']],
    ['tone24-48k.wav', ['-r', '48000', '-b', '24', '-c', '2']],
    ['tone16-48k.aiff', ['-r', '48000', '-b', '16', '-c', '2']],
    ['tone24.aiff', ['-r', '44100', '-b', '24', '-c', '2']],
    ['tone8.aif', ['-r', '22050', '-b', '8', '-c', '1']],
    ['tonefloat.aifc', ['-r', '44100', '-e', 'floating-point', '-b', '32', '-c', '1', '-t', 'aifc']],
    ['tone.flac', ['-r', '44100', '-b', '16', '-c', '2']],
    ['tone.ogg', ['-r', '44100', '-c', '2']],
  ];
  for (const [name, options] of formats) {
    test(`${name} imports through Browse at the host rate`, async () => {
      const path = soxFile(name, [...options, tone]);
      const page = await livePage(browser);
      await browse(page, 'B', path);
      const { patch, messages: sent } = await nextStateWrite(page);
      const stem = name.replace(/\.[^.]+$/, '');
      assert.equal(patch.sources[1].sample.name, stem);
      const [transfer] = sampleMessages(sent).transfers;
      assert.equal(transfer.rate, 48000);
      assert.ok(Math.abs(transfer.frames - 48000) < 1200, `${transfer.frames} frames`);
      const peak = transferChannels(transfer).reduce((max, data) => data.reduce((m, v) => Math.max(m, Math.abs(v)), max), 0);
      assert.ok(Math.abs(peak - 0.89) < 1e-4, `peak ${peak}`);
      assert.equal(await page.locator('.source-card[data-source="B"] .time-end').textContent(), 'End 1.0 s');
      await page.context().close();
    });
  }

  test('a file over 10 minutes is refused from its header, with the toast', async () => {
    // 601 s at 1000 Hz: a small file, a long sound
    const long = floatWavFile('long talk.wav', 1000, [new Float32Array(601 * 1000)]);
    const page = await livePage(browser);
    await browse(page, 'A', long);
    await page.waitForFunction(() => document.querySelector('#toast').textContent.startsWith('Could not'));
    assert.equal(await toastText(page), 'Could not read that audio: it is longer than 10 minutes, the longest sound Tolvane takes');
    assert.equal(await page.locator('.source-card[data-source="A"] .card-name').textContent(), 'A · Feel the sunrise');
    assert.equal((await messages(page)).length, 0);
    await page.context().close();
  });

  test('a file the decoder cannot read gives the toast and changes nothing', async () => {
    // a format chunk (16-bit stereo at 48 kHz) and no data chunk
    const noData = Buffer.from('RIFF\u001c\u0000\u0000\u0000WAVEfmt \u0010\u0000\u0000\u0000'
      + '\u0001\u0000\u0002\u0000\u0080\u00bb\u0000\u0000\u0000\u00ee\u0002\u0000\u0004\u0000\u0010\u0000', 'latin1');
    const files = [
      ['broken.wav', Buffer.from('RIFF\u0010\u0000\u0000\u0000WAVEjunkjunkjunk')],
      ['no data.wav', noData],
    ];
    const page = await livePage(browser);
    for (const [name, bytes] of files) {
      const broken = join(folder, name);
      writeFileSync(broken, bytes);
      await page.evaluate(() => { document.querySelector('#toast').textContent = ''; });
      await browse(page, 'A', broken);
      await page.waitForFunction(() => document.querySelector('#toast').textContent.startsWith('Could not'));
      assert.equal(await toastText(page), 'Could not read that audio: Unable to decode audio data', name);
      assert.equal(await page.locator('.source-card[data-source="A"] .card-name').textContent(), 'A · Feel the sunrise');
      assert.equal((await messages(page)).length, 0);
    }
    await page.context().close();
  });
});

describe('fetch from the native side', () => {
  test('a missing sound keeps "Loading …"; the next state write names it and clears its slot; a fetched one draws', async () => {
    const record = { patch: { sources: [{ sample: { id: 'file-gone', name: 'Gone' } }, { sample: WE }, { sample: { id: 'file-kept', name: 'Kept' } }] },
      presetName: 'Mine', category: 'fx', edited: false };
    const page = await openPage(browser);
    await nativeState(page, 'windowStorage', '');
    await nativeState(page, 'patch', base64Text(JSON.stringify(record)), { raw: true });
    await greet(page, { slots: 'file-gone|old|file-kept' });
    await page.waitForSelector('.source-card[data-source="C"]');
    await waitForCall(page, (c) => c.args[0] === 'plugin samplefetch file-gone');
    await nativeState(page, 'windowSampleDone', 'file-gone|missing');
    await waitForCall(page, (c) => c.args[0] === 'plugin samplefetch file-kept');
    const frames = 44100;
    const samples = Buffer.from(new Float32Array(frames).fill(0.5).buffer);
    await nativeState(page, 'windowSampleHead', `file-kept|44100|1|${frames}|${base64Text('Kept')}`);
    await nativeState(page, 'windowSamplePart', samples.subarray(0, 1001).toString('base64'), { raw: true });
    await nativeState(page, 'windowSamplePart', samples.subarray(1001).toString('base64'), { raw: true });
    await nativeState(page, 'windowSampleDone', 'file-kept|ok');
    await page.waitForSelector('.source-card[data-source="C"] .waveform[data-state="loaded"]');
    assert.equal(await page.locator('.source-card[data-source="C"] .time-end').textContent(), 'End 1.0 s');

    await clearCalls(page);
    await page.locator('.source-card[data-source="B"] .switch').click();
    const { messages: sent } = await nextStateWrite(page);
    assert.equal(await toastText(page), 'The sound "Gone" is not there anymore: load or record it again');
    const { transfers, uses, clears } = sampleMessages(sent);
    assert.deepEqual([transfers.map((t) => t.slot), uses, clears], [[1], [], [0]]);
    assert.equal(await page.locator('.source-card[data-source="A"] .waveform').getAttribute('data-state'), 'loading');
    await page.context().close();
  });
});
