// Launches Debian's Chromium through playwright-core and opens the built page with a recording
// stand-in for the four bridge functions.
import { chromium } from 'playwright-core';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const CHROMIUM = process.env.TOLVANE_CHROMIUM || '/usr/bin/chromium';
export const PAGE_FILE = process.env.TOLVANE_PAGE_FILE;
export const SITE = 'https://quendal.example';
const CLOCK_START = Date.UTC(2026, 0, 1);

// Screenshots for a person to judge: TOLVANE_PAGE_SHOTS, else build/page-test/shots.
export const SHOTS = process.env.TOLVANE_PAGE_SHOTS || resolve(dirname(fileURLToPath(import.meta.url)), '../../../build/page-test/shots');
export function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  return page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// One browser (Playwright gives it a fresh temporary profile) for a test file. Scrollbars show
// and take their room, as in the plug-in's web views (a headless browser hides them).
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS, ignoreDefaultArgs: ['--hide-scrollbars'] });
}

// Records every bridge call with its time, in the page, before the page's own script runs.
function recordingBridge() {
  window.__calls = [];
  const record = (name) => (...args) => { window.__calls.push({ name, args, time: performance.now() }); };
  window.postMessage = record('postMessage');
  window.setState = record('setState');
  window.editParameter = record('editParameter');
  window.setParameterValue = record('setParameterValue');
}

// Opens the page; options: bridge (default true), versions (JSON object to answer the version
// list with, or null to fail it), clock (install the fake clock before loading).
// screen: the screen size the page sees (the window storage scale depends on it).
export async function openPage(browser, { bridge = true, versions = null, clock = false, errors = [],
  viewport = { width: 1240, height: 860 }, screen = { width: 1920, height: 1080 } } = {}) {
  const context = await browser.newContext({ viewport, screen });
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(error));
  await page.route(`${SITE}/**`, (route) => (versions
    ? route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(versions) })
    : route.abort()));
  if (clock) {
    // Time stands still until a test moves it with page.clock.runFor.
    await page.clock.install({ time: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 1000);
  }
  if (bridge) await page.addInitScript(recordingBridge);
  await page.goto(pathToFileURL(PAGE_FILE).href);
  await page.waitForSelector('.sheet .header');
  return page;
}

// A factory preset as the data file holds it, by name.
const FACTORY = JSON.parse(readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../presets/factory-presets.json'), 'utf8'));
export const factoryPreset = (name) => FACTORY.presets.find((preset) => preset.name === name);

export const calls = (page) => page.evaluate(() => window.__calls.map(({ name, args }) => ({ name, args })));
export const messages = async (page) => (await calls(page)).filter((c) => c.name === 'postMessage').map((c) => c.args[0]);
// Waits (in real time, so it works under the fake clock) until a bridge call matches; the state
// write waits for sound decoding, which the fake clock does not drive. Returns the calls.
export async function waitForCall(page, match, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const all = await calls(page);
    if (all.some(match)) return all;
    if (Date.now() > end) throw new Error('the expected bridge call did not come');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
export const isStateWrite = (c) => c.name === 'setState' && c.args[0] === 'patch';

export const clearCalls = (page) => page.evaluate(() => { window.__calls.length = 0; });

// Runs a gesture on a page under the fake clock and returns the patch of the last of the state
// writes it causes (each 120 ms after an edit; a gesture whose own steps are apart in time makes
// one for each).
export async function patchAfter(page, gesture, writes = 1) {
  await clearCalls(page);
  await gesture();
  await page.clock.runFor(130);
  // the write waits for the sounds to load, which runs outside the clock: polled in real time
  for (const end = Date.now() + 10000; ;) {
    const done = (await calls(page)).filter(isStateWrite);
    if (done.length >= writes) return JSON.parse(decoded(done.at(-1).args[1])).patch;
    if (Date.now() > end) throw new Error(`${done.length} of ${writes} state writes came`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Calls the page's stateChanged as the native side does: the value base64 of UTF-8 unless raw.
export function nativeState(page, key, text, { raw = false } = {}) {
  return page.evaluate(([k, t, r]) => {
    const value = r ? t : btoa(String.fromCharCode(...new TextEncoder().encode(t)));
    window.stateChanged(k, value);
  }, [key, text, raw]);
}

export const nativeParameter = (page, index, value) => page.evaluate(([i, v]) => window.parameterChanged(i, v), [index, value]);

export function base64Text(text) {
  return Buffer.from(text, 'utf8').toString('base64');
}

// Greets the page as the native side does: window storage text, then windowStart with slot ids.
export async function greet(page, { storage = '', slots = '|||||||' } = {}) {
  await nativeState(page, 'windowStorage', storage);
  await nativeState(page, 'windowStart', slots);
}

// The centre of an element on screen.
export async function centreOf(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Presses, moves by (dx, dy) in one step and releases the primary button over an element.
export async function dragBy(page, selector, dx, dy = 0) {
  const { x, y } = await centreOf(page, selector);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 1 });
  await page.mouse.up();
}

export async function tap(page, selector) {
  const { x, y } = await centreOf(page, selector);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.up();
}

export const knobText = (page, key) => page.locator(`.knob[data-key="${key}"] .knob-value`).textContent();

// Decodes a base64 state value the page set.
export const decoded = (value) => Buffer.from(value, 'base64').toString('utf8');
