// The record dialog and the inbox dialog in the real page, answered as the native side would.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, greet, messages, clearCalls, nativeState, base64Text, waitForCall, isStateWrite } from './harness.mjs';
import { livePage, nextStateWrite, sampleMessages, toastText } from './sound_files.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const DEVICES = [{ id: 'usb-1', name: 'USB Mic' }, { id: 'line-2', name: 'Line In' }];
const sourceLabels = (page) => page.locator('.record-source option').allTextContents();
const storage = (entries) => Object.entries(entries).map(([key, value]) => `${key}\t${base64Text(value)}`).join('\n');

async function openRecord(page, letter = 'B') {
  await clearCalls(page);
  await page.locator(`.source-card[data-source="${letter}"] .record-button`).click();
}

// Answers a fetch of the take with planar float channels.
async function answerFetch(page, id, name, channels) {
  await waitForCall(page, (c) => c.name === 'postMessage' && c.args[0] === `plugin samplefetch ${id}`);
  const frames = channels[0].length;
  const floats = new Float32Array(frames * channels.length);
  channels.forEach((data, c) => floats.set(data, c * frames));
  await nativeState(page, 'windowSampleHead', `${id}|48000|${channels.length}|${frames}|${base64Text(name)}`);
  await nativeState(page, 'windowSamplePart', Buffer.from(floats.buffer).toString('base64'), { raw: true });
  await nativeState(page, 'windowSampleDone', `${id}|ok`);
}

describe('record dialog', () => {
  test('opening asks for the devices; the list, the stored choices and the help follow', async () => {
    const page = await openPage(browser);
    await greet(page, { storage: storage({ tolvaneRecordSource: 'mic:line-2', tolvaneRecordChannels: 'stereo' }) });
    await waitForCall(page, isStateWrite);
    await openRecord(page);
    assert.deepEqual(await messages(page), ['plugin monitor on', 'plugin micdevices']);
    assert.equal(await page.locator('.dialog-title').textContent(), 'Record into Tolvane');
    assert.deepEqual(await sourceLabels(page), ['Sidechain (a track in Ableton)']);
    assert.equal(await page.locator('.record-guide').getAttribute('open'), '', 'the guide starts open');
    assert.equal(await page.locator('.record-steps li').count(), 4);
    await nativeState(page, 'windowMicDevices', JSON.stringify(DEVICES));
    assert.deepEqual(await sourceLabels(page), ['USB Mic (Windows default)', 'Line In', 'Sidechain (a track in Ableton)']);
    assert.equal(await page.locator('.record-source').inputValue(), 'mic:line-2');
    assert.equal(await page.locator('.record-channels').inputValue(), 'stereo');
    assert.match(await page.locator('.record-hint').textContent(), /^Tolvane records straight from this input;/);
    await page.locator('.record-source').selectOption('sidechain');
    assert.ok((await messages(page)).includes(`plugin store tolvaneRecordSource|${base64Text('sidechain')}`));
    assert.equal(await page.locator('.record-guide summary').textContent(), 'How to set it up in Ableton');
    await page.context().close();
  });

  test('a microphone take: record, levels and time, a problem returns to ready', async () => {
    const page = await livePage(browser);
    await openRecord(page);
    await nativeState(page, 'windowMicDevices', JSON.stringify(DEVICES));
    await page.locator('.record-source').selectOption('mic:line-2');
    await page.locator('.record-go').click();
    assert.equal((await messages(page)).at(-1), `plugin record mic ${base64Text('line-2')}`);
    assert.equal(await page.locator('.record-go').textContent(), '■ Stop');
    assert.ok(await page.locator('.record-source').isDisabled());
    assert.ok(await page.locator('.record-channels').isDisabled());
    await nativeState(page, 'windowMicDevices', JSON.stringify([{ id: 'other', name: 'Other' }]));
    assert.equal((await sourceLabels(page)).length, 3, 'a late device list is ignored while recording');
    await nativeState(page, 'windowMicLevel', JSON.stringify({ input: [0.5, 1.7], recorded: 2.345 }));
    assert.deepEqual(await page.locator('.record-bar').evaluateAll((bars) => bars.map((bar) => bar.style.width)), ['50%', '100%']);
    assert.equal(await page.locator('.record-time').textContent(), '2.3 s');
    await nativeState(page, 'windowMonitor', JSON.stringify({ playing: false, input: [0.1, 0.1], recorded: 9 }));
    assert.equal(await page.locator('.record-time').textContent(), '2.3 s', 'monitor messages are for the sidechain');
    await nativeState(page, 'windowMicProblem', 'Another program holds this input for itself.');
    assert.equal(await toastText(page), 'Another program holds this input for itself.');
    assert.equal(await page.locator('.record-go').textContent(), '● Record');
    assert.ok(await page.locator('.record-source').isEnabled());
    await page.context().close();
  });

  test('closing while recording sends cancel and a late take is not used', async () => {
    const page = await livePage(browser, { clock: true });
    await openRecord(page);
    await page.locator('.record-source').selectOption('sidechain');
    await page.locator('.record-go').click();
    await nativeState(page, 'windowMonitor', JSON.stringify({ playing: false, input: [0.25, 0], recorded: 1.26 }));
    assert.equal(await page.locator('.record-time').textContent(), '1.3 s');
    await page.keyboard.press('Escape');
    assert.deepEqual((await messages(page)).slice(-3), ['plugin record start', 'plugin record cancel', 'plugin monitor on']);
    await nativeState(page, 'windowRecorded', `recording-5|${base64Text('Recording 1')}`);
    await page.clock.runFor(1000);
    assert.ok(!(await messages(page)).some((text) => text.startsWith('plugin samplefetch')));
    assert.equal(await page.locator('.source-card[data-source="B"] .card-name').textContent(), 'B · We are the dreamers');
    await page.context().close();
  });

  test('stop with nothing recorded: the toast for the sidechain and the dialog closes', async () => {
    const page = await livePage(browser);
    await openRecord(page);
    await page.locator('.record-go').click();
    await page.locator('.record-go').click();
    assert.equal(await page.locator('.record-go').textContent(), 'Taking it…');
    assert.ok(await page.locator('.record-go').isDisabled());
    await nativeState(page, 'windowRecorded', '');
    assert.equal(await toastText(page), 'Nothing was recorded: is Sidechain on the Tolvane device set to a track?');
    assert.equal(await page.locator('.shade').count(), 0);
    assert.deepEqual((await messages(page)).slice(-3), ['plugin record start', 'plugin record stop', 'plugin monitor on']);
    await page.context().close();
  });

  test('a take the native side cannot hand over: the toast, and the dialog closes', async () => {
    const page = await livePage(browser);
    await openRecord(page);
    await page.locator('.record-go').click();
    await page.locator('.record-go').click();
    await nativeState(page, 'windowRecorded', `recording-9|${base64Text('Recording 9')}`);
    await waitForCall(page, (c) => c.name === 'postMessage' && c.args[0] === 'plugin samplefetch recording-9');
    await nativeState(page, 'windowSampleDone', 'recording-9|missing');
    await page.locator('.shade').waitFor({ state: 'detached' });
    assert.equal(await toastText(page), 'The recording could not be used: the plugin does not have this sound');
    assert.equal(await page.locator('.source-card[data-source="B"] .card-name').textContent(), 'B · We are the dreamers');
    await page.context().close();
  });

  test('a take stopped before closing still arrives; two active channels stay stereo', async () => {
    const page = await livePage(browser);
    await openRecord(page, 'C');
    await page.locator('.record-channels').selectOption('stereo');
    await page.locator('.record-go').click();
    await page.locator('.record-go').click();
    await page.keyboard.press('Escape');
    assert.ok(!(await messages(page)).includes('plugin record cancel'));
    const frames = 9600;
    const left = Float32Array.from({ length: frames }, (_, i) => 0.4 * Math.sin(i / 9));
    const right = Float32Array.from({ length: frames }, (_, i) => 0.02 * Math.sin(i / 7));
    await clearCalls(page);
    await nativeState(page, 'windowRecorded', `recording-7|${base64Text('Recording 7')}`);
    await answerFetch(page, 'recording-7', 'Recording 7', [left, right]);
    const { patch, messages: sent } = await nextStateWrite(page);
    assert.deepEqual(patch.sources[2].sample, { id: 'recording-7', name: 'Recording 7' });
    const [transfer] = sampleMessages(sent).transfers;
    assert.deepEqual([transfer.slot, transfer.id, transfer.channels], [2, 'recording-7', 2]);
    assert.ok((await messages(page)).includes(`plugin store tolvaneRecordGuideDone|${base64Text('1')}`));
    await page.context().close();
  });
});

describe('inbox dialog', () => {
  const line = (id, entry) => `${id}\t${base64Text(JSON.stringify(entry))}`;

  async function openInbox(page) {
    await clearCalls(page);
    await page.locator('.inbox-button').click();
    // the slot sync of an earlier edit may still be on its way
    assert.deepEqual((await messages(page)).filter((text) => !/^plugin (sample|source)/.test(text)), ['plugin handofflist']);
    assert.equal(await page.locator('.inbox-empty').textContent(), 'Looking…');
  }

  test('rows with names, sounds and ages; bad lines and entries without sounds are dropped', async () => {
    const page = await openPage(browser, { clock: true });
    await greet(page);
    const now = await page.evaluate(() => Date.now());
    await openInbox(page);
    const text = [
      line(`seq-${now - 30000}`, { name: 'Night Bells', from: 'Nimbrel', time: now - 30000, sounds: [{ name: 'Bell' }, { name: 'Bell run' }] }),
      '',
      'garbage-1\tnot base64 json',
      line(`old-${now - 90 * 60000}`, { from: 'Nimbrel 1.2', time: now - 90 * 60000, sounds: [{ name: 'Pad' }] }),
      line(`none-${now}`, { name: 'Empty', time: now, sounds: [] }),
      line(`three-${now - 36 * 3600000}`, { time: now - 36 * 3600000, sounds: [{ name: 'One' }, {}, { name: 'Three' }] }),
    ].join('\n');
    await nativeState(page, 'windowHandoffs', text);
    assert.deepEqual(await page.locator('.inbox-title').allTextContents(), ['Night Bells', 'Nimbrel 1.2', 'Nimbrel']);
    assert.deepEqual(await page.locator('.inbox-sounds').allTextContents(),
      ['Bell → Bell run · just now', 'Pad · 2 h ago', 'One → Sound 2 → Three · 2 days ago']);
    assert.equal(await page.locator('.inbox-set').first().getAttribute('title'), 'these sounds become A and B, the other sources stay');
    await page.context().close();
  });

  test('Set A and B with three sounds in a patch of two sources gives A, B, C; Add as next appends', async () => {
    const page = await openPage(browser);
    await greet(page);
    await page.locator('.preset-name').click();
    await page.locator('.preset-popover-item', { hasText: 'Two Voices' }).click();
    await openInbox(page);
    await nativeState(page, 'windowHandoffs', line('three-5', { sounds: [{ name: 'One' }, { name: 'Two' }, { name: 'Three' }] }));
    await page.locator('.inbox-set').click();
    assert.equal(await page.locator('.shade').count(), 0);
    assert.deepEqual(await page.locator('.source-card .card-name').allTextContents(), ['A · One', 'B · Two', 'C · Three']);
    assert.equal(await page.locator('.preset-name').textContent(), 'Two Voices*');

    await openInbox(page);
    await nativeState(page, 'windowHandoffs', line('pair-6', { sounds: [{ name: 'Four' }, {}] }));
    await page.locator('.inbox-add').click();
    assert.deepEqual(await page.locator('.source-card .card-name').allTextContents(),
      ['A · One', 'B · Two', 'C · Three', 'D · Four', 'E · Sound 2']);
    await page.context().close();
  });

  test('no entries: the empty text', async () => {
    const page = await openPage(browser);
    await greet(page);
    await openInbox(page);
    await nativeState(page, 'windowHandoffs', '');
    assert.equal(await page.locator('.inbox-empty').textContent(), 'Nothing from Nimbrel yet. In Nimbrel, click ⧓ → Tolvane.');
    await page.locator('.dialog .button', { hasText: 'Close' }).click();
    await nativeState(page, 'windowHandoffs', line('late-1', { sounds: [{}] }));
    assert.equal(await page.locator('.inbox-row').count(), 0);
    await page.context().close();
  });
});
