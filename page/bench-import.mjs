// Prints the time to import and send a 60-second stereo 48 kHz WAV in Chromium: decode at the
// host rate, trim, normalise, then every transfer message posted (base64 parts included).
// usage: node bench-import.mjs [runs]
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.TOLVANE_CHROMIUM || '/usr/bin/chromium';
const runs = Number(process.argv[2]) || 5;
const RATE = 48000;
const SECONDS = 60;

// 16-bit stereo PCM: two detuned tones with a little noise, loud from the first frame to the last.
function wavFile() {
  const frames = RATE * SECONDS;
  const bytes = Buffer.alloc(44 + frames * 4);
  bytes.write('RIFF', 0, 'latin1');
  bytes.writeUInt32LE(bytes.length - 8, 4);
  bytes.write('WAVEfmt ', 8, 'latin1');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(2, 22);
  bytes.writeUInt32LE(RATE, 24);
  bytes.writeUInt32LE(RATE * 4, 28);
  bytes.writeUInt16LE(4, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36, 'latin1');
  bytes.writeUInt32LE(frames * 4, 40);
  for (let i = 0; i < frames; ++i) {
    const t = i / RATE;
    const noise = (Math.random() - 0.5) * 0.05;
    bytes.writeInt16LE(Math.round((0.4 * Math.sin(2 * Math.PI * 220 * t) + noise) * 32767), 44 + i * 4);
    bytes.writeInt16LE(Math.round((0.4 * Math.sin(2 * Math.PI * 331 * t) + noise) * 32767), 46 + i * 4);
  }
  return bytes;
}

const entry = `
import { importFile } from './src/sounds/import.js';
import { loadSound } from './src/sounds/sample_cache.js';
import { sendToNative } from './src/sounds/native_send.js';
window.runImport = async (file) => {
  let messages = 0;
  let characters = 0;
  window.postMessage = function post(text) { messages += 1; characters += text.length; };
  const start = performance.now();
  const reference = await importFile(file);
  const buffer = await loadSound(reference);
  const decoded = performance.now();
  sendToNative(0, reference.id, reference.name, buffer);
  const sent = performance.now();
  return { decodeMs: decoded - start, sendMs: sent - decoded, totalMs: sent - start, messages, characters, frames: buffer.length };
};`;

async function main() {
  const bundle = await build({ stdin: { contents: entry, resolveDir: here, loader: 'js' }, bundle: true, write: false, format: 'iife' });
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html><body></body></html>');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  await page.evaluate((base64) => {
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    window.benchFile = new File([bytes], 'Bench.wav', { type: 'audio/wav' });
  }, wavFile().toString('base64'));
  const results = [];
  for (let run = 0; run < runs; ++run) results.push(await page.evaluate(() => window.runImport(window.benchFile)));
  await browser.close();
  const median = (key) => results.map((r) => r[key]).sort((a, b) => a - b)[Math.floor(results.length / 2)];
  const { messages, characters, frames } = results[0];
  console.log(`import of a ${SECONDS} s stereo ${RATE} Hz WAV (${frames} frames, ${messages} messages, ${(characters / 1048576).toFixed(1)} MiB of text), median of ${runs}:`);
  console.log(`  decode + trim + normalise ${median('decodeMs').toFixed(0)} ms, encode + post ${median('sendMs').toFixed(0)} ms, total ${median('totalMs').toFixed(0)} ms`);
}

main().catch((error) => {
  console.error(`bench failed: ${error.message}`);
  process.exit(1);
});
