// The record dialog's fixed parts: the input list, the channel choice, the microphone hint and
// the sidechain set-up guide.
import { el } from '../kit/dom.js';
import { PRODUCT_NAME } from '../product/product.js';

export const SIDECHAIN = 'sidechain';
const SIDECHAIN_OPTION = [SIDECHAIN, 'Sidechain (a track in Ableton)'];

export const isMicrophone = (value) => String(value).startsWith('mic:');

// devices: [{id, name}] with the system default first, or null before the list came.
export function sourceOptions(devices) {
  const mics = (devices || []).map((device, i) => [`mic:${device.id}`,
    `${device.name || 'Microphone'}${i === 0 ? ' (Windows default)' : ''}`]);
  return [...mics, SIDECHAIN_OPTION];
}

export function channelSelect() {
  return el('select', { class: 'record-channels' },
    [['1', 'Input 1 (mono)'], ['2', 'Input 2 (mono)'], ['stereo', '1 + 2 (stereo)']]
      .map(([value, label]) => el('option', { value }, label)));
}

const GUIDE_STEPS = [
  'For a microphone: an audio track with Ext. In and the mic\'s input, Monitor set to In. Recording another track? Skip this.',
  `On the ${PRODUCT_NAME} device, find Sidechain. It says No Input.`,
  'Click it and pick the track to record, e.g. the mic track.',
  'Press ● Record below, play or sing, then ■ Stop. The take becomes this source\'s sound.',
];

// kind: "mic" or "sidechain"; guideDone: a sidechain take was used before (the guide starts folded).
export function helpFor(kind, guideDone) {
  if (kind === 'mic') {
    return el('p', { class: 'record-hint' },
      `${PRODUCT_NAME} records straight from this input; Ableton keeps running as it is. The meter stays empty? Ableton's ASIO driver may hold the interface: pick Sidechain.`);
  }
  const guide = el('details', { class: 'record-guide' },
    el('summary', null, 'How to set it up in Ableton'),
    el('ol', { class: 'record-steps' }, GUIDE_STEPS.map((step) => el('li', null, step))));
  guide.open = !guideDone;
  return guide;
}
