// Audio files for the browser tests (written here or by sox), handing them to the page as drops
// or through the file chooser, and reading the sample transfer messages the page sends.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { calls, clearCalls, greet, isStateWrite, openPage, waitForCall } from './harness.mjs';

export const folder = mkdtempSync(join(tmpdir(), 'tolvane-page-sounds-'));

// A 32-bit float WAV of planar channels.
export function floatWavFile(name, rate, channels) {
  const frames = channels[0].length;
  const bytes = Buffer.alloc(44 + frames * channels.length * 4);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length - 8, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(3, 20);
  bytes.writeUInt16LE(channels.length, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * channels.length * 4, 28);
  bytes.writeUInt16LE(channels.length * 4, 32);
  bytes.writeUInt16LE(32, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(frames * channels.length * 4, 40);
  for (let i = 0; i < frames; ++i) {
    channels.forEach((data, c) => bytes.writeFloatLE(data[i], 44 + (i * channels.length + c) * 4));
  }
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
}

// Silence, a run at the level, silence (frame counts), one channel.
export function burstFile(name, rate, before, length, after, level) {
  const data = new Float32Array(before + length + after);
  data.fill(level, before, before + length);
  return floatWavFile(name, rate, [data]);
}

// sox -n (synthesised) into a file of the format its name ends in.
export function soxFile(name, soxArguments) {
  const path = join(folder, name);
  execFileSync('sox', ['-n', ...soxArguments.slice(0, -1), path, ...soxArguments.at(-1)]);
  return path;
}

export function fileFor(path, name = path.split('/').at(-1), type = '') {
  return { name, type, base64: readFileSync(path).toString('base64') };
}

// Dispatches dragenter, dragover and drop carrying the files (and text) on the element.
export function dropOn(page, selector, files, { text = null } = {}) {
  return page.evaluate(([sel, list, plain]) => {
    const transfer = new DataTransfer();
    for (const { name, type, base64 } of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name, { type }));
    }
    if (plain !== null) transfer.setData('text/plain', plain);
    const target = document.querySelector(sel);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [selector, files, text]);
}

// Chooses a file through a card's Browse button.
export async function browse(page, cardLetter, path) {
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser'),
    page.locator(`.source-card[data-source="${cardLetter}"] .browse-button`).click(),
  ]);
  await chooser.setFiles(path);
}

// The page greeted with the slots, after its first state write, with the calls cleared. With
// clock, the page runs on Playwright's clock, which the test moves (page.clock.runFor).
export async function livePage(browser, { slots = '|||||||', errors = [], clock = false } = {}) {
  const page = await openPage(browser, { errors, clock });
  await greet(page, { slots });
  if (clock) await page.clock.runFor(200);
  await waitForCall(page, isStateWrite);
  await clearCalls(page);
  return page;
}

// Waits for the next state write; returns its patch and the messages sent until then.
export async function nextStateWrite(page) {
  const all = await waitForCall(page, isStateWrite);
  const write = all.find(isStateWrite);
  const messages = all.slice(0, all.indexOf(write)).filter((c) => c.name === 'postMessage').map((c) => c.args[0]);
  return { patch: JSON.parse(Buffer.from(write.args[1], 'base64').toString('utf8')).patch, messages };
}

// The sample messages: transfers {slot, id, rate, channels, frames, name, parts: [Buffer], ended}, uses, clears.
export function sampleMessages(messages) {
  const transfers = [];
  const uses = [];
  const clears = [];
  for (const message of messages) {
    const [, command, ...rest] = message.split(' ');
    const argument = rest.join(' ');
    if (command === 'samplebegin') {
      const [slot, id, rate, channels, frames, name] = argument.split('|');
      transfers.push({ slot: Number(slot), id, rate: Number(rate), channels: Number(channels), frames: Number(frames),
        name: Buffer.from(name, 'base64').toString('utf8'), parts: [], ended: false });
    } else if (command === 'samplepart') {
      transfers.at(-1).parts.push(Buffer.from(argument, 'base64'));
    } else if (command === 'sampleend') {
      transfers.at(-1).ended = true;
    } else if (command === 'sourceuse') {
      uses.push(argument);
    } else if (command === 'sourceclear') {
      clears.push(Number(argument));
    }
  }
  return { transfers, uses, clears };
}

// A transfer's channels as float arrays (channel 0's parts come first).
export function transferChannels(transfer) {
  const bytes = Buffer.concat(transfer.parts);
  const floats = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  return Array.from({ length: transfer.channels }, (_, c) => floats.subarray(c * transfer.frames, (c + 1) * transfer.frames));
}

export const toastText = (page) => page.locator('#toast').textContent();
export { calls };
