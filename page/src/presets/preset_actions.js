// The header's preset parts at work: ◀ ▶ stepping, the preset popover, saving as a user preset,
// and asking the native side to keep the sounds user presets use.
import { deepCopy } from '../model/index.js';
import { sendCommand } from '../bridge/bridge.js';
import { el } from '../kit/dom.js';
import { showDialog } from '../kit/dialog.js';
import { closePopover, openPopover, popoverIsOpen } from '../kit/popover.js';
import { hooks, pageState } from '../page_state.js';
import { PRODUCT_NAME } from '../product/product.js';
import { loadPreset } from './load_preset.js';
import { CATEGORIES, FACTORY_PRESETS, MINE_LABEL, USER_PRESETS_KEY, allPresets, ownSoundIds, readUserPresets, writeUserPresets } from './preset_lists.js';

const POPOVER_KEY = 'presets';

// The preset ◀ (−1) or ▶ (+1) goes to, from the current preset name.
export function steppedPreset(list, name, direction) {
  if (list.length === 0) return null;
  const index = list.findIndex((preset) => preset.name === name) + direction;
  return list[((index % list.length) + list.length) % list.length];
}

export function stepPreset(ctx, direction) {
  const preset = steppedPreset(allPresets(), ctx.record.presetName, direction);
  if (preset) loadPreset(ctx.host, preset);
}

function popoverGroups() {
  const groups = [];
  const mine = readUserPresets();
  if (mine.length) groups.push([MINE_LABEL, mine]);
  for (const [key, label] of CATEGORIES) groups.push([label, FACTORY_PRESETS.filter((preset) => preset.category === key)]);
  return groups;
}

export function openPresetPopover(ctx, anchor) {
  if (popoverIsOpen(POPOVER_KEY)) {
    closePopover();
    return;
  }
  const current = ctx.record.presetName;
  let highlighted = null;
  const list = el('div', { class: 'preset-popover-list' });
  for (const [label, presets] of popoverGroups()) {
    if (!presets.length) continue;
    list.append(el('div', { class: 'preset-popover-group' }, label));
    for (const preset of presets) {
      const on = !highlighted && preset.name === current;
      const button = el('button', { type: 'button', class: ['preset-popover-item', on && 'on'], title: preset.name,
        onclick: () => { closePopover(); loadPreset(ctx.host, preset); } }, preset.name);
      if (on) highlighted = button;
      list.append(button);
    }
  }
  const all = el('button', { type: 'button', class: 'button small preset-popover-all',
    onclick: () => { closePopover(); ctx.selectPage('presets'); } }, 'All presets…');
  openPopover({ anchor, sheet: ctx.sheet(), title: 'Presets', content: [list, all], key: POPOVER_KEY, className: 'preset-popover' });
  // the current preset in the middle of the list (offsets count from the popover, not the list)
  if (highlighted) {
    const top = highlighted.offsetTop - list.offsetTop - list.clientTop;
    list.scrollTop = top - list.clientHeight / 2 + highlighted.offsetHeight / 2;
  }
  // opened from the keyboard: the focus goes to the current preset (or the first)
  if (anchor.matches(':focus-visible')) {
    const first = highlighted || list.querySelector('button');
    if (first) first.focus({ preventScroll: true });
  }
}

// Sends "keepsample" for each id the slot mirror holds, once each.
export function keepSounds(ids) {
  const kept = new Set();
  for (const id of ids) {
    if (kept.has(id) || !pageState.slotMirror.includes(id)) continue;
    kept.add(id);
    sendCommand(`keepsample ${id}`);
  }
}

// The host operation after a save: the native side keeps the preset's own sounds.
export function presetSaved(record, preset) {
  keepSounds(ownSoundIds(preset.patch));
}

// Saves the current patch as the user preset name (trimmed); one preset per name, the newest last.
export function saveUserPreset(host, name) {
  const record = pageState.record;
  const preset = { name, category: record.category || 'voice', patch: deepCopy(record.patch) };
  writeUserPresets([...readUserPresets().filter((other) => other.name !== name), preset]);
  host.presetSaved(record, preset);
  record.presetName = name;
  record.edited = false;
  host.presetLoaded(record);
  hooks.render();
  hooks.notify(`Saved the ${PRODUCT_NAME} preset "${name}"`);
}

export async function savePresetDialog(ctx) {
  const { index, text } = await showDialog({
    title: 'Save as your own preset',
    text: 'Your presets are kept on this computer, for every project. Find them under Presets › My presets.',
    field: { label: 'Preset name', value: String(ctx.record.presetName || '').replace(/\*$/, '') || 'My sound' },
    buttons: ['Save', 'Cancel'],
  });
  if (index !== 0 || !text) return;
  saveUserPreset(ctx.host, text);
}

// The native side could not write a stored entry (a full or read-only data folder). For the user
// presets the user is told; the list stays as the page shows it and goes out with the next store.
export function storeFailed(key) {
  if (key === USER_PRESETS_KEY) hooks.notify('Could not save the preset: the data folder is full or not writable');
  else console.warn(`Tolvane: "${key}" could not be stored`);
}

// At windowStart: the slot sounds that user presets use are kept by the native side.
export function keepUserPresetSounds() {
  keepSounds(readUserPresets().flatMap((preset) => ownSoundIds(preset.patch)));
}

export async function deleteUserPreset(ctx, name) {
  const answer = await ctx.host.askChoice(`Delete the preset "${name}"?`, ['Yes', 'No']);
  if (answer !== 0) return;
  writeUserPresets(readUserPresets().filter((preset) => preset.name !== name));
  ctx.render();
}
