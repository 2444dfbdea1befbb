import { chromium } from 'playwright-core';
import { pathToFileURL } from 'node:url';
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--headless', '--no-sandbox', '--disable-gpu'] });
const all = {};
for (let r = 0; r < 12; ++r) {
  const context = await browser.newContext({ viewport: { width: 1240, height: 860 } });
  const page = await context.newPage();
  await page.route('https://**', (route) => route.abort());
  await page.goto(pathToFileURL(process.argv[2]).href);
  await page.waitForFunction(() => performance.getEntriesByName('tolvane-first-render').length > 0);
  const marks = await page.evaluate(() => performance.getEntriesByType('mark').concat(performance.getEntriesByType('measure').map((m) => ({ name: m.name, startTime: m.duration }))).map((m) => [m.name, m.startTime]));
  await context.close();
  if (r === 0) continue;
  for (const [n, t] of marks) (all[n] = all[n] || []).push(t);
}
const med = (a) => a.sort((x, y) => x - y)[a.length >> 1];
for (const n in all) console.log(n.padEnd(22), med(all[n]).toFixed(1));
await browser.close();
