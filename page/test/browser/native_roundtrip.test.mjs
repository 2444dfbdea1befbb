// A sound's way through the page and the native editor (tolvane-headless): a dropped file reaches
// its native slot and plays, and a reopened page fetches it back from the native side to draw it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './harness.mjs';
import { dropOn, fileFor, floatWavFile, sampleMessages, transferChannels } from './sound_files.mjs';
import { haveHeadless, HEADLESS, nativeRecord, openNativePage, pumpUntil, startNative } from './native.mjs';

const skip = haveHeadless ? false : `${HEADLESS} is not built`;
let browser;
before(async () => { if (!skip) browser = await launchBrowser(); });
after(async () => { if (browser) await browser.close(); });

const RATE = 48000;
const TONE_HZ = 660;
const HANDLER = /^eval typeof\(stateChanged\) === 'function' && stateChanged\(("(?:[^"\\]|\\.)*"),("(?:[^"\\]|\\.)*")\)$/;

// Records the page handlers the editor's scripts call: {name, value} (parts keep only their byte count).
function watchHandlers(native) {
  const seen = [];
  const command = native.command;
  native.command = async (line) => {
    const lines = await command(line);
    for (const out of lines) {
      const match = HANDLER.exec(out);
      if (!match) continue;
      const [name, value] = [JSON.parse(match[1]), JSON.parse(match[2])];
      seen.push(name === 'windowSamplePart' ? { name, bytes: Buffer.from(value, 'base64').length }
        : { name, value: name === 'patch' ? value : Buffer.from(value, 'base64').toString('utf8') });
    }
    return lines;
  };
  return seen;
}

async function session(run) {
  const native = startNative({ rate: RATE });
  const handlers = watchHandlers(native);
  const errors = [];
  const page = await openNativePage(browser, native, { errors });
  try {
    await run(page, native, handlers);
    assert.deepEqual(errors, []);
  } finally {
    await page.context().close();
    await native.stop();
  }
}

const sent = (page) => page.evaluate(() => window.__calls.filter((c) => c.name === 'postMessage').map((c) => c.args[0]));

// The native slot's sound: {id, name, rate, channels, left, right} (Float32Arrays), or null when empty.
async function nativeSlot(native, slot) {
  const [line] = await native.command(`getstate source${slot}`);
  const text = Buffer.from(line.split(' ')[2] || '', 'base64').toString('utf8');
  if (!text) return null;
  const [id, name, rate, channels, left, right] = text.split('\n');
  const floats = (base64) => {
    const bytes = Buffer.from(base64 || '', 'base64');
    return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  };
  return { id, name: Buffer.from(name, 'base64').toString('utf8'), rate: Number(rate), channels: Number(channels), left: floats(left), right: floats(right) };
}

// 0.25 s of silence, then 1 s of a stereo tone (the right channel at half level): the page trims
// the lead-in and normalises the peak.
function toneFile(name) {
  const lead = RATE / 4;
  const tone = (level) => Float32Array.from({ length: lead + RATE },
    (_, i) => (i < lead ? 0 : level * Math.sin((2 * Math.PI * TONE_HZ * (i - lead)) / RATE)));
  return floatWavFile(name, RATE, [tone(0.4), tone(0.2)]);
}

// Drops the tone on card A; resolves, once the native slot 0 holds it, to the page's transfer.
async function dropTone(page, native) {
  const path = toneFile('Roundtrip Tone.wav');
  await page.evaluate(() => { window.__calls.length = 0; });
  await dropOn(page, '.source-card[data-source="A"]', [fileFor(path, 'Roundtrip Tone.wav', 'audio/wav')]);
  const transfer = await pumpUntil(page, native, async () => sampleMessages(await sent(page)).transfers.find((t) => t.slot === 0 && t.ended));
  await pumpUntil(page, native, async () => (await nativeSlot(native, 0))?.id === transfer.id);
  return transfer;
}

// The samples of a 32-bit float WAV: one Float32Array a channel.
function readFloatWav(path) {
  const bytes = readFileSync(path);
  let channels = 0;
  for (let at = 12; at + 8 <= bytes.length;) {
    const [chunk, size] = [bytes.toString('latin1', at, at + 4), bytes.readUInt32LE(at + 4)];
    if (chunk === 'fmt ') channels = bytes.readUInt16LE(at + 10);
    if (chunk === 'data') {
      const frames = size / 4 / channels;
      return Array.from({ length: channels }, (_, c) => Float32Array.from({ length: frames }, (__, i) => bytes.readFloatLE(at + 8 + (i * channels + c) * 4)));
    }
    at += 8 + size + (size % 2);
  }
  throw new Error(`${path} has no data chunk`);
}

// The share of a stretch's energy that lies at one frequency (Goertzel, about 1 for a pure tone).
function toneShare(data, frequency) {
  const k = 2 * Math.cos((2 * Math.PI * frequency) / RATE);
  let [s1, s2, energy] = [0, 0, 0];
  for (const v of data) {
    [s1, s2] = [v + k * s1 - s2, s1];
    energy += v * v;
  }
  const power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return energy > 0 ? (2 * power) / (data.length * energy) : 0;
}

describe('a dropped sound in the native slot', { skip }, () => {
  test('the page\'s trimmed, normalised sound arrives sample for sample in slot 0, the record names it, and a note plays it', () => session(async (page, native) => {
    const transfer = await dropTone(page, native);
    assert.match(transfer.id, /^file-/);
    assert.deepEqual([transfer.rate, transfer.channels, transfer.name], [RATE, 2, 'Roundtrip Tone']);
    assert.ok(transfer.frames > RATE && transfer.frames < RATE + RATE / 4, `the lead-in is trimmed: ${transfer.frames} frames`);

    const slot = await nativeSlot(native, 0);
    assert.deepEqual([slot.id, slot.name, slot.rate, slot.channels, slot.left.length, slot.right.length],
      [transfer.id, 'Roundtrip Tone', RATE, 2, transfer.frames, transfer.frames]);
    const [left, right] = transferChannels(transfer);
    assert.deepEqual([slot.left, slot.right], [left, right]);
    const peak = Math.max(...left.map(Math.abs), ...right.map(Math.abs));
    assert.ok(Math.abs(peak - 0.89) < 1e-4, `normalised peak ${peak}`);

    const stored = await pumpUntil(page, native, async () => {
      const record = await nativeRecord(native);
      return record.patch.sources[0].sample?.id === transfer.id ? record : null;
    });
    assert.equal(stored.patch.sources[0].sample.name, 'Roundtrip Tone');

    const capture = join(native.folders.temp, 'note.wav');
    await native.command('midi 0 903C64');
    await native.command(`run ${RATE / 2}`);
    await native.command(`capture ${capture}`);
    const [outLeft] = readFloatWav(capture);
    assert.equal(outLeft.length, RATE / 2);
    const stretch = outLeft.subarray(RATE / 20, RATE / 4);
    const level = Math.sqrt(stretch.reduce((sum, v) => sum + v * v, 0) / stretch.length);
    assert.ok(level > 0.01, `the note is heard: RMS ${level}`);
    const share = toneShare(stretch, TONE_HZ);
    assert.ok(share > 0.5, `the note plays the dropped tone at ${TONE_HZ} Hz: ${share.toFixed(3)} of the energy`);
  }));
});

describe('a reopened page', { skip }, () => {
  test('fetches the dropped sound back from the native side and draws its waveform; window storage stays', () => session(async (page, native, handlers) => {
    await page.locator('.preview-switch').click();
    const transfer = await dropTone(page, native);
    await pumpUntil(page, native, async () => (await nativeRecord(native)).patch.sources[0].sample?.id === transfer.id);
    handlers.length = 0;

    await page.reload();
    await page.waitForSelector('.sheet .header');
    const card = page.locator('.source-card[data-source="A"]');
    // Until the stored patch arrives the card shows the first preset's sound.
    await pumpUntil(page, native, async () => (await card.locator('.card-name').textContent()) === 'A · Roundtrip Tone'
      && (await card.locator('.waveform').getAttribute('data-state')) === 'loaded');

    const greeting = handlers.filter((h) => ['windowStorage', 'patch', 'windowStart'].includes(h.name));
    assert.deepEqual(greeting.map((h) => h.name), ['windowStorage', 'patch', 'windowStart']);
    assert.equal(greeting[2].value.split('|')[0], transfer.id, 'windowStart names the slot\'s sound');
    assert.equal(await page.locator('.preview-switch').getAttribute('aria-pressed'), 'false', 'the stored preview setting came back');

    const messages = await sent(page);
    assert.ok(messages.includes(`plugin samplefetch ${transfer.id}`), 'the page asked for the sound');
    assert.deepEqual(sampleMessages(messages).transfers, [], 'nothing is sent back to the slots');
    const fetched = handlers.filter((h) => h.name.startsWith('windowSample'));
    const start = fetched.findIndex((h) => h.name === 'windowSampleHead' && h.value.startsWith(`${transfer.id}|`));
    const end = fetched.findIndex((h) => h.name === 'windowSampleDone' && h.value === `${transfer.id}|ok`);
    assert.ok(start >= 0 && end > start, 'the head came back, then the end of the sound');
    assert.equal(fetched[start].value.split('|').slice(1, 4).join('|'), `${RATE}|2|${transfer.frames}`);
    const parts = fetched.slice(start + 1, end);
    assert.ok(parts.length > 0 && parts.every((h) => h.name === 'windowSamplePart'), 'parts between the head and the end');
    assert.equal(parts.reduce((sum, h) => sum + h.bytes, 0), transfer.frames * 2 * 4);

    assert.equal(await card.locator('.time-end').textContent(), `End ${(transfer.frames / RATE).toFixed(1)} s`);
  }));
});
