// Bundles the editor page (modules and style sheet) into one self-contained HTML document.
// usage: node build.mjs [--out FILE] [--site ADDRESS] [--version X.Y.Z] [--cpp FILE]
// With --cpp it also writes the C++ source that embeds the document as a data address.
import { build, transform } from 'esbuild';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageAddressSource } from './embed.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function options(argv) {
  const result = {
    out: resolve(here, '../build/page/tolvane.html'),
    site: 'https://quendal.example',
    version: JSON.parse(readFileSync(resolve(here, 'package.json'), 'utf8')).version,
    cpp: null,
  };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (value === undefined || !name.startsWith('--') || !(name.slice(2) in result)) {
      throw new Error(`unknown or incomplete option ${name}`);
    }
    result[name.slice(2)] = value;
  }
  result.site = result.site.replace(/\/+$/, '');
  return result;
}

// The built-in sounds (file name -> base64 of the file) that the page carries, as data elements
// beside the script rather than strings inside it.
export const SOUNDS_FOLDER = resolve(here, '../presets/sounds');
function builtInSounds() {
  if (!existsSync(SOUNDS_FOLDER)) return {};
  return Object.fromEntries(readdirSync(SOUNDS_FOLDER).filter((name) => name.endsWith('.wav')).sort()
    .map((name) => [name, readFileSync(resolve(SOUNDS_FOLDER, name)).toString('base64')]));
}

// The factory presets (shared with the native render tool): names, categories, tags and patches.
export const FACTORY_PRESETS_FILE = resolve(here, '../presets/factory-presets.json');
function factoryPresets() {
  if (!existsSync(FACTORY_PRESETS_FILE)) return [];
  const data = JSON.parse(readFileSync(FACTORY_PRESETS_FILE, 'utf8'));
  if (!Array.isArray(data.presets)) throw new Error(`${FACTORY_PRESETS_FILE} holds no preset list`);
  return data.presets.map(({ name, category, tag, patch }) => ({ name, category, tag, patch }));
}

// The style sheets: style.css first, then the others in name order.
function styleSheets() {
  const folder = resolve(here, 'src');
  const names = readdirSync(folder).filter((name) => name.endsWith('.css') && name !== 'style.css').sort();
  return ['style.css', ...names].map((name) => readFileSync(resolve(folder, name), 'utf8')).join('\n');
}

// Keeps the inline script and sheet from closing their element early.
function inlineSafe(text, tag) {
  return text.replace(new RegExp(`</(${tag})`, 'gi'), '<\\/$1');
}

export async function buildPage(settings) {
  const script = await build({
    entryPoints: [resolve(here, 'src/main.js')],
    bundle: true,
    write: false,
    format: 'iife',
    target: ['chrome100'],
    minify: true,
    legalComments: 'none',
    define: {
      __SITE_ADDRESS__: JSON.stringify(settings.site),
      __PRODUCT_VERSION__: JSON.stringify(settings.version),
      __FACTORY_PRESETS__: JSON.stringify(factoryPresets()),
    },
  });
  const style = await transform(styleSheets(), { loader: 'css', minify: true });
  return '<!doctype html><html lang="en"><head><meta charset="utf-8">'
    + '<meta name="viewport" content="width=device-width, initial-scale=1"><title>Tolvane</title>'
    + `<style>${inlineSafe(style.code.trim(), 'style')}</style></head>`
    + '<body><div id="toast" role="status" aria-live="polite"></div>'
    + Object.entries(builtInSounds()).map(([name, base64]) => `<script type="application/octet-stream" data-sound="${name}">${base64}</script>`).join('')
    + `<script>${inlineSafe(script.outputFiles[0].text.trim(), 'script')}</script></body></html>\n`;
}

async function main() {
  const settings = options(process.argv.slice(2));
  const html = await buildPage(settings);
  mkdirSync(dirname(settings.out), { recursive: true });
  writeFileSync(settings.out, html);
  if (settings.cpp) {
    mkdirSync(dirname(settings.cpp), { recursive: true });
    writeFileSync(settings.cpp, pageAddressSource(html));
  }
  console.log(`page: ${settings.out} (${html.length} bytes)`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    console.error(`page build failed: ${error.message}`);
    process.exit(1);
  });
}
