// Keeps the host's ten parameters, the plug-in's "settings" and "patch" states and the editor
// record in step: parameter pushes bracketed into edit gestures, the serialised state write,
// incoming patches and parameter values, and windowStart.
import { PARAMETERS, patchToHost, hostToPatch, valueOf, normalisePatch, deepCopy, settingsText } from '../model/index.js';
import { callBridge } from './bridge.js';
import { decodeText, encodeText } from './codec.js';
import { hooks, pageState, SLOT_COUNT } from '../page_state.js';

const GESTURE_MS = 350;
const STATE_WRITE_MS = 120;
const ECHO_MS = 700;
const RENDER_SOON_MS = 60;
const SAME = 1e-6;

const mirror = PARAMETERS.map((definition) => patchToHost(definition, definition.value));
const lastEdit = PARAMETERS.map(() => -Infinity);
const gestureTimers = PARAMETERS.map(() => 0);
let stateWriteTimer = 0;
let writeChain = Promise.resolve();
let renderTimer = 0;

export function parameterMirror() {
  return mirror.slice();
}

function sendParameter(index, value) {
  lastEdit[index] = performance.now();
  if (!gestureTimers[index]) callBridge('editParameter', index, true);
  clearTimeout(gestureTimers[index]);
  callBridge('setParameterValue', index, value);
  gestureTimers[index] = setTimeout(() => {
    gestureTimers[index] = 0;
    callBridge('editParameter', index, false);
  }, GESTURE_MS);
}

// After every edit and preset load: sends the parameters that changed and schedules the state write.
export function patchChanged() {
  hooks.edited();
  pushAndWrite();
}

function pushAndWrite() {
  if (!pageState.bridgeLive) return;
  const patch = pageState.record.patch;
  PARAMETERS.forEach((definition, index) => {
    const value = patchToHost(definition, valueOf(patch, definition.key));
    if (Math.abs(value - mirror[index]) < SAME) return;
    mirror[index] = value;
    sendParameter(index, value);
  });
  clearTimeout(stateWriteTimer);
  stateWriteTimer = setTimeout(() => {
    stateWriteTimer = 0;
    writeChain = writeChain.then(writeStates).catch((error) => console.warn('Tolvane: the state write failed', error));
  }, STATE_WRITE_MS);
}

async function writeStates() {
  const record = pageState.record;
  const patchObject = record.patch;
  const copy = deepCopy(patchObject) || {};
  const { sources } = normalisePatch(copy);
  const buffers = await Promise.all(sources.map((source) => Promise.resolve(hooks.loadSound(source.sample)).catch(() => null)));
  if (pageState.record !== record || record.patch !== patchObject) return;
  const missing = sources.findIndex((source, i) => source.sample && source.sample.id && !buffers[i]);
  if (missing >= 0) {
    const name = sources[missing].sample.name || 'of this source';
    hooks.notify(`The sound "${name}" is not there anymore: load or record it again`);
  }
  hooks.slotSync(sources, buffers);
  callBridge('setState', 'settings', encodeText(settingsText(copy)));
  pageState.lastPatchText = encodeText(JSON.stringify(recordForState(record)));
  callBridge('setState', 'patch', pageState.lastPatchText);
}

function recordForState(record) {
  return { patch: record.patch, presetName: record.presetName, category: record.category, edited: record.edited };
}

// The current record as the "patch" state would carry it (for tests and saving).
export function patchStateText() {
  return encodeText(JSON.stringify(recordForState(pageState.record)));
}

// One editor re-render 60 ms after the last call, unless a knob is held at that moment.
export function renderSoon() {
  clearTimeout(renderTimer);
  renderTimer = setTimeout(() => {
    renderTimer = 0;
    if (!hooks.isKnobHeld()) hooks.render();
  }, RENDER_SOON_MS);
}

function writeMirrorIntoPatch(patch) {
  PARAMETERS.forEach((definition, index) => {
    if (!Number.isNaN(mirror[index])) patch[definition.key] = hostToPatch(definition, mirror[index]);
  });
}

export function incomingPatch(text) {
  if (text === pageState.lastPatchText) return;
  pageState.lastPatchText = text;
  let stored;
  try {
    stored = JSON.parse(decodeText(text));
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) throw new Error('not a record');
  } catch (error) {
    console.warn('Tolvane: the saved patch could not be read');
    return;
  }
  const record = pageState.record;
  const patch = stored.patch !== null && typeof stored.patch === 'object' && !Array.isArray(stored.patch) ? stored.patch : {};
  record.patch = patch;
  record.presetName = typeof stored.presetName === 'string' ? stored.presetName : '';
  record.category = typeof stored.category === 'string' ? stored.category : '';
  record.edited = Boolean(stored.edited);
  writeMirrorIntoPatch(patch);
  hooks.hostEdited();
  renderSoon();
}

export function incomingParameter(index, value) {
  if (!Number.isInteger(index) || index < 0 || index >= PARAMETERS.length) return;
  if (performance.now() - lastEdit[index] < ECHO_MS) return;
  if (Math.abs(value - mirror[index]) < SAME) return;
  mirror[index] = value;
  const definition = PARAMETERS[index];
  pageState.record.patch[definition.key] = hostToPatch(definition, value);
  pageState.record.edited = true;
  hooks.hostEdited();
  renderSoon();
}

export function windowStart(text) {
  text.split('|').slice(0, SLOT_COUNT).forEach((id, slot) => {
    pageState.slotMirror[slot] = id;
  });
  pageState.bridgeLive = true;
  for (const started of hooks.windowStarted) started();
  if (pageState.lastPatchText === '') {
    mirror.fill(NaN);
    pushAndWrite();
  }
}
