// The host operations the editor kit calls: edits, notes, sounds, presets, recording, the inbox
// and writing audio.
import { sendCommand } from './bridge/bridge.js';
import { hostInfo } from './bridge/host_info.js';
import { patchChanged } from './bridge/parameter_sync.js';
import { notify } from './kit/toast.js';
import { askChoice } from './kit/dialog.js';
import { importFile, pickFile, placeSound } from './sounds/import.js';
import { presetSaved } from './presets/preset_actions.js';
import { openRecordDialog } from './record/record_dialog.js';
import { openInbox } from './inbox/inbox_dialog.js';
import { dragPreset, writeAudio } from './write_audio/write_audio.js';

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
  // The record dialog: done({id, name}) gets the take.
  recordSample: (record, done) => openRecordDialog(done),
  placeSound,
  openInbox: () => openInbox(),
  // (record, {stepBeats, steps, note, target}): renders the morph for a save or a drag.
  writeAudio,
  // (record, preset, patch): renders a preset card dragged out.
  dragPreset,
  // (record, preset): after a save, the native side keeps the preset's own sounds.
  presetSaved,
  // After a preset loads with preview on: nothing to play in this product.
  listen: () => {},
};

