// Writing audio: the whole morph ("renderaudio", saved on a click, dragged on a drag), a preset
// card dragged out ("renderpreset", with the sounds the native side lacks sent first), and the
// answer windowSaved.
import { deepCopy, normalisePatch, settingsText, totalBeats } from '../model/index.js';
import { registerTextCallback, sendCommand } from '../bridge/bridge.js';
import { cleanFileName, encodeText } from '../bridge/codec.js';
import { hostInfo } from '../bridge/host_info.js';
import { hooks, pageState } from '../page_state.js';
import { PRODUCT_NAME } from '../product/product.js';
import { sendToNative } from '../sounds/native_send.js';

let writeMode = 'save';

// The next render is for a drag (set by the Write audio gesture, back to save after one render).
export function setWriteMode(mode) {
  writeMode = mode === 'drag' ? 'drag' : 'save';
}

export function barsOf(totalBeatCount) {
  return Math.max(1, Math.ceil(totalBeatCount / 4 - 1e-6));
}

// "Tolvane Two Voices 4 bars.wav", with the characters a file name cannot hold replaced.
export function audioFileName(presetName, totalBeatCount) {
  const bars = barsOf(totalBeatCount);
  return `${cleanFileName(`${PRODUCT_NAME} ${presetName} ${bars} ${bars === 1 ? 'bar' : 'bars'}`)}.wav`;
}

// The host operation: options {stepBeats, steps}.
export function writeAudio(record, { stepBeats, steps = 1 }) {
  const mode = writeMode;
  writeMode = 'save';
  const total = stepBeats * steps;
  if (!pageState.slotMirror.some(Boolean)) {
    hooks.notify('Give a source a sound first');
    return;
  }
  const name = String(record.presetName || '').replace(/\*$/, '') || 'Morph';
  sendCommand(`renderaudio ${mode} ${audioFileName(name, total)}|${total}`);
  if (mode === 'save') hooks.notify('Saving to Documents/Tolvane Clips…');
}

// The host operation for a preset card drag; patch: what loading the preset would give.
export async function dragPreset(record, preset, patch) {
  const { sources } = normalisePatch(deepCopy(patch));
  const buffers = await Promise.all(sources.map((source) => Promise.resolve(hooks.loadSound(source.sample)).catch(() => null)));
  if (!buffers.some(Boolean)) {
    hooks.notify('This preset has no sounds here: load it and give a source a sound');
    return;
  }
  const ids = sources.map((source, i) => (buffers[i] ? String(source.sample.id) : ''));
  const sent = new Set();
  ids.forEach((id, i) => {
    if (!id || sent.has(id)) return;
    sent.add(id);
    if (!pageState.slotMirror.includes(id)) sendToNative(null, id, sources[i].sample.name, buffers[i]);
  });
  const total = totalBeats(patch, hostInfo.bpm);
  sendCommand(`renderpreset drag ${audioFileName(preset.name, total)}|${total}|${ids.join(',')}|${encodeText(settingsText(patch))}`);
}

// windowSaved: a path, or "!" and a problem.
export function savedMessage(text) {
  if (text.startsWith('!')) return text.slice(1);
  const file = text.slice(Math.max(text.lastIndexOf('\\'), text.lastIndexOf('/')) + 1);
  return `Saved ${file} to Documents/Tolvane Clips: drag it into a clip`;
}

export function installSavedCallback() {
  registerTextCallback('windowSaved', (text) => hooks.notify(savedMessage(text)));
}
