// The host operations the editor kit calls; the sound, preset and audio parts fill in their entries.
import { sendCommand } from './bridge/bridge.js';
import { hostInfo } from './bridge/host_info.js';
import { patchChanged } from './bridge/parameter_sync.js';
import { notify } from './kit/toast.js';
import { askChoice } from './kit/dialog.js';
import { importFile, pickFile, placeSound } from './sounds/import.js';

export const host = {
  patchChanged,
  presetLoaded: patchChanged,
  playNote: (note, velocity) => sendCommand(`note ${note} ${velocity}`),
  tempo: () => hostInfo.bpm,
  monitor: (record, listener) => sendCommand(`monitor ${listener ? 'on' : 'off'}`),
  notify,
  askChoice,
  // Opens the file chooser; done({id, name}) gets the imported sound.
  pickSample: (done) => pickFile(done),
  // Imports a file: resolves to {id, name}, or null after a toast.
  storeSampleFile: (file) => importFile(file),
  // The record dialog: done({id, name}) gets the take. Nothing until the dialog is in place.
  recordSample: (record, done) => {},
  placeSound,
  openInbox: () => {},
  writeAudio: () => {},
  dragPreset: () => {},
  presetSaved: () => {},
  listen: () => {},
};

