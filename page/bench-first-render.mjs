// Prints the time from navigation to the first complete render of the editor in Chromium
// (the page's "tolvane-first-render" mark, set after the first frame's drawings), over fresh loads.
// Loads alternate with a blank page's, whose first frame is printed beside: the part of the time
// that is the browser's own.
// usage: node bench-first-render.mjs [PAGE.html] [runs] (21 runs: the first, cold, is left out)
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildPage } from './build.mjs';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';

const runs = Number(process.argv[3] || 21);
let file = process.argv[2];
if (!file || !existsSync(file)) {
  file = resolve(mkdtempSync(resolve(tmpdir(), 'tolvane-bench-')), 'tolvane.html');
  writeFileSync(file, await buildPage({ site: 'https://quendal.example', version: '0.2.2' }));
}

const browser = await chromium.launch({
  executablePath: process.env.TOLVANE_CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
// A blank page with the same mark after its first frame: what any page costs in this browser.
const blank = resolve(mkdtempSync(resolve(tmpdir(), 'tolvane-bench-blank-')), 'blank.html');
writeFileSync(blank, '<!doctype html><html><head><meta charset="utf-8"><title>blank</title></head><body>'
  + '<p>blank</p><script>requestAnimationFrame(() => performance.mark("tolvane-first-render"));</script></body></html>\n');

async function loadTimes(address, count) {
  const times = [];
  const paints = [];
  for (let i = 0; i < count; ++i) {
    const context = await browser.newContext({ viewport: { width: 1240, height: 860 } });
    const page = await context.newPage();
    await page.route('https://**', (route) => route.abort());
    await page.goto(pathToFileURL(address).href);
    await page.waitForFunction(() => performance.getEntriesByName('tolvane-first-render').length > 0);
    // The paint entry is reported once the frame is presented, which can be after the mark.
    await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0,
      null, { timeout: 5000 }).catch(() => {});
    const [render, paint] = await page.evaluate(() => [
      performance.getEntriesByName('tolvane-first-render')[0].startTime,
      (performance.getEntriesByName('first-contentful-paint')[0] || { startTime: NaN }).startTime,
    ]);
    times.push(render);
    paints.push(paint);
    await context.close();
  }
  return { times, paints };
}

// Taking turns, so that a change in the machine's load hits both alike.
const page = { times: [], paints: [] };
const empty = { times: [], paints: [] };
for (let round = 0; round < runs; ++round) {
  for (const [address, into] of [[file, page], [blank, empty]]) {
    const { times, paints } = await loadTimes(address, 1);
    into.times.push(...times);
    into.paints.push(...paints);
  }
}
await browser.close();

const sorted = (list) => list.slice().sort((a, b) => a - b);
const median = (list) => { const s = sorted(list); const m = Math.floor(s.length / 2); return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const report = (label, { times, paints }) => {
  const warm = times.slice(1);
  console.log(`${label}: median ${median(warm).toFixed(1)} ms, min ${sorted(warm)[0].toFixed(1)} ms, `
    + `max ${sorted(warm).at(-1).toFixed(1)} ms over ${warm.length} loads (first, cold load: ${times[0].toFixed(1)} ms); `
    + `first contentful paint median ${median(paints.slice(1)).toFixed(1)} ms`);
};
report('first render of the editor', page);
report('first frame of a blank page', empty);
