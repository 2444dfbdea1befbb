// The product's header parts: preset display, preview switch, Save, Write audio and the inbox
// button. What presets, Write audio and the inbox do is filled in through presetActions and
// the host operations.
import { el } from '../kit/dom.js';
import { windowStorage } from '../bridge/window_storage.js';
import { drawnLabel } from './glyphs.js';

export const PREVIEW_KEY = 'pellaryPresetPreview';

// Preset stepping, the preset popover and saving; no-ops until the preset browser is in place.
export const presetActions = {
  step: (ctx, direction) => {},
  pick: (ctx, anchor) => {},
  save: (ctx) => {},
};

export function presetDisplayText(record) {
  return `${record.presetName || 'Tolvane'}${record.edited ? '*' : ''}`;
}

export function presetDisplay(ctx) {
  const name = el('button', { type: 'button', class: 'preset-name', title: 'pick a preset', 'aria-haspopup': 'dialog',
    dataset: { focus: 'preset-name' },
    onclick: () => presetActions.pick(ctx, name) }, presetDisplayText(ctx.record));
  ctx.registerRefresh(() => { name.textContent = presetDisplayText(ctx.record); });
  return [
    el('button', { type: 'button', class: 'button step', title: 'previous preset', 'aria-label': 'Previous preset',
      onclick: () => presetActions.step(ctx, -1) }, '◀'),
    name,
    el('button', { type: 'button', class: 'button step', title: 'next preset', 'aria-label': 'Next preset',
      onclick: () => presetActions.step(ctx, 1) }, '▶'),
  ];
}

export function previewIsOn() {
  return windowStorage.getItem(PREVIEW_KEY) !== 'off';
}

export function previewSwitch(ctx) {
  const on = previewIsOn();
  return el('button', {
    type: 'button', class: ['button', 'icon-button', 'preview-switch', on && 'on'], 'aria-pressed': String(on),
    'aria-label': 'Preview presets',
    title: on ? 'Preview on: picking a preset plays it (also the sounds in the track settings) · click: off'
      : 'Preview off: picking a preset stays silent · click: on',
    onclick: () => {
      windowStorage.setItem(PREVIEW_KEY, previewIsOn() ? 'off' : 'on');
      ctx.render();
    },
  }, drawnLabel(on ? '🔊' : '🔇'));
}

export function saveButton(ctx) {
  return el('button', { type: 'button', class: 'button save-button', title: 'save as your own preset',
    onclick: () => presetActions.save(ctx) }, 'Save');
}

// Equipped by the Write audio watcher (click saves, drag writes into the host).
export function writeAudioButton() {
  return el('button', { type: 'button', class: 'button write-audio', 'aria-label': 'Write audio',
    title: 'drag into a clip slot or onto an audio track: the whole morph as audio at the DAW\'s tempo · click: save it to Documents/Tolvane Clips' },
  '⠿ Write audio');
}

export function inboxButton(ctx) {
  return el('button', { type: 'button', class: 'button inbox-button', 'aria-label': 'From Nimbrel',
    title: 'the sounds Nimbrel sent with ⧓ → Tolvane: as A and B, or as the next sources',
    onclick: () => ctx.host.openInbox(ctx.record) }, drawnLabel('📥 From Nimbrel'));
}
