// The record dialog: input and channel choice, the set-up guide, the record button with its
// meter and time; a take is fetched, its channels picked, trimmed, normalised and handed on.
import { registerTextCallback, sendCommand } from '../bridge/bridge.js';
import { decodeText, encodeText } from '../bridge/codec.js';
import { setDialogMonitorListener } from '../bridge/monitor.js';
import { windowStorage } from '../bridge/window_storage.js';
import { el } from '../kit/dom.js';
import { showDialog } from '../kit/dialog.js';
import { hooks } from '../page_state.js';
import { PRODUCT_NAME } from '../product/product.js';
import { fetchFromNative } from '../sounds/native_fetch.js';
import { storeDecoded } from '../sounds/sample_cache.js';
import { prepareOffThread } from '../sounds/sound_worker.js';
import { SampleBuffer } from '../sounds/sample_buffer.js';
import { pickChannels } from './pick_channels.js';
import { channelSelect, helpFor, isMicrophone, sourceOptions } from './record_parts.js';

export const SOURCE_KEY = 'tolvaneRecordSource';
export const CHANNELS_KEY = 'tolvaneRecordChannels';
export const GUIDE_KEY = 'tolvaneRecordGuideDone';

// The handlers of the open dialog (or of a take still being stopped after it closed).
let active = null;

export function installRecordCallbacks() {
  for (const key of ['windowMicDevices', 'windowMicLevel', 'windowMicProblem', 'windowRecorded']) {
    registerTextCallback(key, (text) => { if (active && active[key]) active[key](text); });
  }
}

function storedChoice(key, values) {
  const stored = windowStorage.getItem(key);
  return values.includes(stored) ? stored : values[0];
}

function fillSelect(select, options, value) {
  select.replaceChildren(...options.map(([optionValue, label]) => el('option', { value: optionValue }, label)));
  select.value = value;
}

// Turns the take into the sound: fetched, channels picked, trimmed and normalised, kept by id.
async function useTake(text, channels) {
  const bar = text.lastIndexOf('|');
  const id = bar < 0 ? text : text.slice(0, bar);
  let name = '';
  try { name = bar < 0 ? '' : decodeText(text.slice(bar + 1)); } catch (error) { name = ''; }
  const picked = pickChannels(await fetchFromNative(id), channels);
  const prepared = await prepareOffThread(Array.from({ length: picked.numberOfChannels }, (_, c) => picked.getChannelData(c).slice()),
    picked.sampleRate, { trim: true, normalise: true });
  const buffer = new SampleBuffer(picked.sampleRate, prepared);
  storeDecoded(id, buffer);
  return { id, name: name || 'Recording' };
}

// done({id, name}) gets the take.
export function openRecordDialog(done) {
  let state = 'ready';
  let devices = null;
  let closeBox = () => {};
  let recordingFrom = null;

  const sources = el('select', { class: 'record-source' });
  const channels = channelSelect();
  const help = el('div', { class: 'record-help' });
  const button = el('button', { type: 'button', class: 'button primary record-go', 'aria-label': 'Record', onclick: () => press() }, '● Record');
  const bars = [el('span', { class: 'record-bar' }), el('span', { class: 'record-bar' })];
  const time = el('span', { class: 'record-time' }, '0.0 s');

  let shownHelp = null;
  const showHelp = () => {
    const kind = isMicrophone(sources.value) ? 'mic' : 'sidechain';
    if (kind === shownHelp) return;
    shownHelp = kind;
    help.replaceChildren(helpFor(kind, windowStorage.getItem(GUIDE_KEY) !== null));
  };
  const fillSources = () => {
    const options = sourceOptions(devices);
    fillSelect(sources, options, storedChoice(SOURCE_KEY, options.map(([value]) => value)));
    showHelp();
  };
  sources.addEventListener('change', () => { windowStorage.setItem(SOURCE_KEY, sources.value); showHelp(); });
  channels.value = storedChoice(CHANNELS_KEY, Array.from(channels.options, (option) => option.value));
  channels.addEventListener('change', () => windowStorage.setItem(CHANNELS_KEY, channels.value));
  fillSources();

  const setState = (next) => {
    state = next;
    button.textContent = { ready: '● Record', recording: '■ Stop', stopping: 'Taking it…' }[next] ?? button.textContent;
    button.setAttribute('aria-label', { ready: 'Record', recording: 'Stop recording', stopping: 'Taking it…' }[next] ?? button.textContent);
    button.disabled = next === 'stopping';
    button.classList.toggle('recording', next === 'recording');
    sources.disabled = next !== 'ready';
    channels.disabled = next !== 'ready';
  };
  const showLevel = (message) => {
    const input = message && Array.isArray(message.input) ? message.input : [];
    bars.forEach((bar, k) => { bar.style.width = `${Math.min(100, Math.max(0, Number(input[k]) || 0) * 100)}%`; });
    const recorded = Number(message && message.recorded);
    if (recorded >= 0 && time.textContent !== `${recorded.toFixed(1)} s`) time.textContent = `${recorded.toFixed(1)} s`;
  };
  function press() {
    if (state === 'ready') {
      recordingFrom = sources.value;
      setState('recording');
      sendCommand(isMicrophone(recordingFrom) ? `record mic ${encodeText(recordingFrom.slice(4))}` : 'record start');
    } else if (state === 'recording') {
      setState('stopping');
      sendCommand('record stop');
    }
  }
  async function recorded(text) {
    const fromMic = isMicrophone(recordingFrom ?? sources.value);
    const choice = channels.value;
    state = 'done';
    if (!text) {
      hooks.notify(fromMic ? 'Nothing was recorded from the microphone.'
        : `Nothing was recorded: is Sidechain on the ${PRODUCT_NAME} device set to a track?`);
    } else {
      try {
        done(await useTake(text, choice));
        if (!fromMic) windowStorage.setItem(GUIDE_KEY, '1');
      } catch (error) {
        hooks.notify(`The recording could not be used: ${error && error.message ? error.message : String(error)}`);
      }
    }
    if (active && active.windowRecorded === recorded) active = null;
    closeBox(-1);
  }

  function closing() {
    closeBox = () => {};
    setDialogMonitorListener(null);
    if (state === 'recording') sendCommand('record cancel');
    active = state === 'stopping' ? { windowRecorded: recorded } : null;
    sendCommand('monitor on');
  }

  const closed = showDialog({
    title: `Record into ${PRODUCT_NAME}`,
    text: 'Record from a microphone, or from another track through the sidechain.',
    buttons: ['Close'], primary: -1, wide: true, className: 'record-dialog', onClose: closing,
    build: ({ close }) => {
      closeBox = close;
      return el('div', { class: 'record-body' },
        el('label', { class: 'record-field' }, el('span', null, 'Record from'), sources),
        el('label', { class: 'record-field' }, el('span', null, 'Channels'), channels),
        help,
        el('div', { class: 'record-row' }, button,
          el('div', { class: 'record-meter', title: 'level of input 1 (top) and input 2 (bottom)' },
            ...bars.map((bar) => el('span', { class: 'record-track' }, bar))),
          time));
    },
  });
  // set after the dialog opened: opening closes any earlier dialog, which drops its own handlers
  active = {
    windowMicDevices: (text) => {
      if (state !== 'ready') return;
      try {
        const list = JSON.parse(text);
        devices = Array.isArray(list) ? list.filter((device) => device && typeof device.id === 'string') : null;
      } catch (error) {
        console.warn('Tolvane: the microphone list could not be read');
        return;
      }
      fillSources();
    },
    windowMicLevel: (text) => { if (isMicrophone(sources.value)) showLevel(JSON.parse(text)); },
    windowMicProblem: (text) => {
      hooks.notify(text);
      setState('ready');
    },
    windowRecorded: recorded,
  };
  setDialogMonitorListener((message) => { if (!isMicrophone(sources.value)) showLevel(message); });

  sendCommand('monitor on');
  sendCommand('micdevices');
  return closed;
}
