// Prints the time from navigation to the first complete render of the editor in Chromium
// (the page's "tolvane-first-render" mark, set after the first frame's drawings), over fresh loads.
// usage: node bench-first-render.mjs [PAGE.html] [runs]
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildPage } from './build.mjs';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';

const runs = Number(process.argv[3] || 15);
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
const times = [];
const paints = [];
for (let i = 0; i < runs; ++i) {
  const context = await browser.newContext({ viewport: { width: 1240, height: 860 } });
  const page = await context.newPage();
  await page.route('https://**', (route) => route.abort());
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => performance.getEntriesByName('tolvane-first-render').length > 0);
  const [render, paint] = await page.evaluate(() => [
    performance.getEntriesByName('tolvane-first-render')[0].startTime,
    (performance.getEntriesByName('first-contentful-paint')[0] || { startTime: NaN }).startTime,
  ]);
  times.push(render);
  paints.push(paint);
  await context.close();
}
await browser.close();

const sorted = (list) => list.slice().sort((a, b) => a - b);
const median = (list) => sorted(list)[Math.floor(list.length / 2)];
const warm = times.slice(1);
console.log(`first render: median ${median(warm).toFixed(1)} ms, min ${sorted(warm)[0].toFixed(1)} ms, `
  + `max ${sorted(warm).at(-1).toFixed(1)} ms over ${warm.length} loads (first, cold load: ${times[0].toFixed(1)} ms)`);
console.log(`first contentful paint: median ${median(paints.slice(1)).toFixed(1)} ms`);
