// Prints the cost of importing and sending a 5-minute stereo WAV in Chromium, once for a file at
// the host rate (48 kHz) and once for a 44.1 kHz file resampled to it: decode at the host rate,
// trim, normalise, then every transfer message posted (base64 parts included), and the main
// thread's long tasks (over 50 ms) in each of the two phases.
// usage: node bench-import.mjs [runs] [seconds] [file rates, comma-separated]
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.TOLVANE_CHROMIUM || '/usr/bin/chromium';
const runs = Number(process.argv[2]) || 3;
const SECONDS = Number(process.argv[3]) || 300;
const HOST_RATE = 48000;
const FILE_RATES = (process.argv[4] || '48000,44100').split(',').map(Number);

const entry = `
import { importFile } from './src/sounds/import.js';
import { loadSound } from './src/sounds/sample_cache.js';
import { sendToNative } from './src/sounds/native_send.js';
import { hostInfo } from './src/bridge/host_info.js';

// 16-bit stereo PCM: two detuned tones with a little noise, with a second of silence at each end.
window.makeFile = (seconds, rate) => {
  const frames = rate * seconds;
  const bytes = new DataView(new ArrayBuffer(44 + frames * 4));
  const text = (offset, value) => [...value].forEach((c, i) => bytes.setUint8(offset + i, c.charCodeAt(0)));
  text(0, 'RIFF'); bytes.setUint32(4, 36 + frames * 4, true); text(8, 'WAVEfmt ');
  bytes.setUint32(16, 16, true); bytes.setUint16(20, 1, true); bytes.setUint16(22, 2, true);
  bytes.setUint32(24, rate, true); bytes.setUint32(28, rate * 4, true); bytes.setUint16(32, 4, true);
  bytes.setUint16(34, 16, true); text(36, 'data'); bytes.setUint32(40, frames * 4, true);
  for (let i = rate; i < frames - rate; ++i) {
    const t = i / rate;
    const noise = (Math.random() - 0.5) * 0.05;
    bytes.setInt16(44 + i * 4, Math.round((0.4 * Math.sin(2 * Math.PI * 220 * t) + noise) * 32767), true);
    bytes.setInt16(46 + i * 4, Math.round((0.4 * Math.sin(2 * Math.PI * 331 * t) + noise) * 32767), true);
  }
  window.benchFile = new File([bytes.buffer], 'Bench.wav', { type: 'audio/wav' });
};

const tasks = [];
new PerformanceObserver((list) => { for (const entry of list.getEntries()) tasks.push(entry); }).observe({ type: 'longtask' });
const longTasks = (from, to) => tasks.filter((t) => t.startTime >= from - 1 && t.startTime < to).map((t) => Math.round(t.duration));
// Lets the long-task entries of the phase just ended arrive.
const settle = () => new Promise((resolve) => setTimeout(resolve, 300));

window.runImport = async (file) => {
  hostInfo.rate = ${HOST_RATE};
  let messages = 0;
  let characters = 0;
  window.postMessage = function post(text) { messages += 1; characters += text.length; };
  await settle();
  const start = performance.now();
  const reference = await importFile(file);
  const buffer = await loadSound(reference);
  const decoded = performance.now();
  await settle();
  const sendStart = performance.now();
  sendToNative(0, reference.id, reference.name, buffer);
  const sent = performance.now();
  await settle();
  return { decodeMs: decoded - start, sendMs: sent - sendStart, messages, characters, frames: buffer.length,
    importTasks: longTasks(start, decoded), sendTasks: longTasks(sendStart, sent + 1) };
};`;

async function main() {
  const bundle = await build({ stdin: { contents: entry, resolveDir: here, loader: 'js' }, bundle: true, write: false, format: 'iife' });
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html><body></body></html>');
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
  // the long-task list only holds tasks over 50 ms: a run without any had none that long
  const longest = (runs) => { const m = median(runs.map((tasks) => Math.max(0, ...tasks))); return m ? `${m} ms` : 'under 50 ms'; };
  for (const rate of FILE_RATES) {
    await page.evaluate(([seconds, r]) => window.makeFile(seconds, r), [SECONDS, rate]);
    const results = [];
    for (let run = 0; run < runs; ++run) results.push(await page.evaluate(() => window.runImport(window.benchFile)));
    const { messages, characters, frames } = results[0];
    console.log(`import of a ${SECONDS} s stereo ${rate} Hz WAV into a ${HOST_RATE} Hz host (${frames} frames after trimming, `
      + `${messages} messages, ${(characters / 1048576).toFixed(1)} MiB of text), ${runs} runs:`);
    console.log(`  decode${rate === HOST_RATE ? '' : ' + resample'} + trim + normalise: median ${median(results.map((r) => r.decodeMs)).toFixed(0)} ms; `
      + `longest main-thread task ${longest(results.map((r) => r.importTasks))} (median); tasks over 50 ms per run: ${results.map((r) => `[${r.importTasks.join(', ')}]`).join(' ')}`);
    console.log(`  encode + post (one task): median ${median(results.map((r) => r.sendMs)).toFixed(0)} ms; long tasks per run: ${results.map((r) => `[${r.sendTasks.join(', ')}]`).join(' ')}`);
  }
  await browser.close();
}

main().catch((error) => {
  console.error(`bench failed: ${error.message}`);
  process.exit(1);
});
