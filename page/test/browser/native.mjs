// The page wired to tolvane-headless --editor: the page's four bridge functions become "page …"
// lines, idle ticks run every 16 ms, and the scripts the editor evaluates run in the page.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { PAGE_FILE } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const HEADLESS = process.env.TOLVANE_HEADLESS || resolve(here, '../../../build/bin/tolvane-headless');
export const haveHeadless = existsSync(HEADLESS);
const TICK_MS = 16;

// One tolvane-headless process with its own data, documents and temporary folders.
export function startNative({ rate = 48000 } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tolvane-page-native-'));
  const folders = { data: join(root, 'data'), documents: join(root, 'documents'), temp: join(root, 'temp') };
  Object.values(folders).forEach((folder) => mkdirSync(folder, { recursive: true }));
  folders.handoff = join(folders.data, 'Quendal', 'Handoff');
  folders.clips = join(folders.documents, 'Tolvane Clips');
  // the drag folder lives in the user's private runtime folder
  folders.runtime = join(root, 'runtime');
  mkdirSync(folders.runtime, { mode: 0o700 });
  folders.drag = join(folders.runtime, 'Tolvane Drag');
  folders.presetData = join(folders.data, 'Quendal', 'Tolvane');
  const child = spawn(HEADLESS, ['--editor', '--rate', String(rate)], {
    env: { ...process.env, XDG_DATA_HOME: folders.data, XDG_DOCUMENTS_DIR: folders.documents, TMPDIR: folders.temp,
      XDG_RUNTIME_DIR: folders.runtime, HOME: root },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const waiting = [];
  let answer = [];
  const drags = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line.startsWith('drag ')) drags.push(line.slice(5));
    if (line === 'ok' || line.startsWith('error')) {
      const done = waiting.shift();
      const lines = answer;
      answer = [];
      if (done) done(line === 'ok' ? lines : Object.assign(lines, { error: line }));
    } else {
      answer.push(line);
    }
  });
  let chain = Promise.resolve();
  // Sends one command; resolves to the lines it caused (before its "ok").
  const command = (line) => {
    const result = chain.then(() => new Promise((done) => {
      waiting.push(done);
      child.stdin.write(`${line}\n`);
    }));
    chain = result.catch(() => {});
    return result;
  };
  const stop = async () => {
    await command('quit');
    child.stdin.end();
  };
  return { command, stop, folders, drags };
}

// Bridge functions that queue what the page sends (and record it, like the recording stand-in).
function queueingBridge() {
  window.__calls = [];
  window.__outbox = [];
  const queue = (name, line) => (...args) => {
    window.__calls.push({ name, args, time: performance.now() });
    window.__outbox.push(line(...args));
  };
  window.postMessage = queue('postMessage', (text) => String(text));
  window.setState = queue('setState', (key, value) => `setstate ${key} ${value}`);
  window.editParameter = queue('editParameter', (index, started) => `editparam ${index} ${started ? 1 : 0}`);
  window.setParameterValue = queue('setParameterValue', (index, value) => `setparam ${index} ${value}`);
}

async function runScripts(page, lines) {
  for (const line of lines) {
    if (line.startsWith('eval ')) await page.evaluate(line.slice(5));
  }
}

// Hands the page's queued lines to the editor and runs one idle tick.
export async function pump(page, native) {
  const outbox = await page.evaluate(() => window.__outbox.splice(0));
  for (const line of outbox) await runScripts(page, await native.command(`page ${line}`));
  await runScripts(page, await native.command('idle'));
}

// Pumps every 16 ms until check() resolves to something truthy, which it returns.
export async function pumpUntil(page, native, check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    await pump(page, native);
    const result = await check();
    if (result) return result;
    if (Date.now() > end) throw new Error('the page and the editor did not get there in time');
    await new Promise((done) => setTimeout(done, TICK_MS));
  }
}

// Opens the page on the native editor and waits until it greeted and wrote its first state.
export async function openNativePage(browser, native, { errors = [] } = {}) {
  const context = await browser.newContext({ viewport: { width: 1240, height: 860 }, screen: { width: 1920, height: 1080 } });
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(error));
  await page.route('https://quendal.example/**', (route) => route.abort());
  await page.addInitScript(queueingBridge);
  await page.goto(pathToFileURL(PAGE_FILE).href);
  await page.waitForSelector('.sheet .header');
  await pumpUntil(page, native, () => page.evaluate(() => window.__calls.some((c) => c.name === 'setState' && c.args[0] === 'patch')));
  await pumpUntil(page, native, async () => (await native.command('getstate source1'))[0].length > 'state source1 '.length);
  return page;
}

// The plug-in's stored editor record (the "patch" state).
export async function nativeRecord(native) {
  const [line] = await native.command('getstate patch');
  const text = Buffer.from(line.split(' ')[2] || '', 'base64').toString('utf8');
  return JSON.parse(Buffer.from(text, 'base64').toString('utf8'));
}
