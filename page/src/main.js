// Start-up of the editor page: window storage, callbacks, the editor, the greeting.
import { deepCopy } from './model/index.js';
import { installEntryPoints, registerCallback, registerTextCallback, sendCommand, setParameterHandler } from './bridge/bridge.js';
import { mergeHostInfo } from './bridge/host_info.js';
import { incomingMonitor } from './bridge/monitor.js';
import { incomingParameter, incomingPatch, windowStart } from './bridge/parameter_sync.js';
import { loadWindowStorage, replaceLocalStorage } from './bridge/window_storage.js';
import { readStoredScale, setUpWindowSize } from './bridge/window_size.js';
import { createEditor } from './kit/editor.js';
import { holdUntilFirstFrame } from './bridge/first_frame.js';
import { notify } from './kit/toast.js';
import { host } from './host_operations.js';
import { hooks, pageState } from './page_state.js';
import { productLayout } from './product/layout.js';
import { firstPreset } from './product/first_preset.js';
import { watchWriteAudioButtons } from './product/write_audio_watch.js';
import { installPresets } from './presets/install_presets.js';
import { installRecordCallbacks } from './record/record_dialog.js';
import { installInboxCallbacks } from './inbox/inbox_dialog.js';
import { installSavedCallback, setWriteMode } from './write_audio/write_audio.js';
import { loadSound } from './sounds/sample_cache.js';
import { slotSync } from './sounds/native_send.js';
import { registerFetchCallbacks } from './sounds/native_fetch.js';
import { installWindowDrops } from './sounds/import.js';

function start() {
  replaceLocalStorage();
  holdUntilFirstFrame();

  const preset = firstPreset();
  Object.assign(pageState.record, { patch: deepCopy(preset.patch), presetName: preset.name, category: preset.category, edited: false });
  const editor = createEditor(productLayout({ openAddress: (address) => sendCommand(`open ${address}`) }), host);
  hooks.render = () => editor.render();
  hooks.isKnobHeld = () => editor.isKnobHeld();
  hooks.notify = notify;
  hooks.loadSound = loadSound;
  hooks.slotSync = slotSync;
  hooks.edited = () => editor.history.touch();
  hooks.hostEdited = () => editor.history.hostChanged();

  installEntryPoints();
  setParameterHandler(incomingParameter);
  registerTextCallback('windowStorage', (text) => {
    loadWindowStorage(text);
    readStoredScale();
    editor.render();
  });
  registerTextCallback('windowStart', windowStart);
  registerCallback('patch', incomingPatch);
  registerTextCallback('windowHost', mergeHostInfo);
  registerTextCallback('windowMonitor', incomingMonitor);
  registerFetchCallbacks();
  installRecordCallbacks();
  installInboxCallbacks();
  installSavedCallback();
  installPresets();
  installWindowDrops();

  watchWriteAudioButtons(host, () => pageState.record, setWriteMode);
  sendCommand('note 60 0');
  editor.open(pageState.record, 'sources');
  setUpWindowSize(editor.sheet, editor.overlay, () => !editor.sheet().querySelector('.presets-body'));
  sendCommand('hello');
  // The canvases draw in the first animation frame; this mark follows them.
  requestAnimationFrame(() => performance.mark('tolvane-first-render'));
}

start();

