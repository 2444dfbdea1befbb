// The Morph panel (big Morph knob, readout, Timing and Play) and the Output section (knob row,
// meter, the playing row, Keys transpose and Length in, Preview and Write audio).
import { definitionOf } from '../model/index.js';
import { el } from '../kit/dom.js';
import { segmentedChoice } from '../kit/controls.js';
import { makeCanvas } from '../kit/canvas.js';
import { addMonitorDrawing, latestMonitor } from '../bridge/monitor.js';
import { transitionName } from './product.js';
import { writeAudioButton } from './header_parts.js';
import { playControls } from './play_controls.js';

const MUTED = '#a99bb8';

function choice(ctx, key) {
  const definition = definitionOf(key);
  return el('div', { class: 'choice-row' },
    el('span', { class: 'control-label' }, definition.label),
    segmentedChoice(definition.options, ctx.valueOf(key), (value) => ctx.setValue(key, value, { redraw: true }),
      { name: definition.label }));
}

export function morphReadoutText(message) {
  if (message && message.playing) {
    const segment = Math.max(0, Math.floor(Number(message.segment) || 0));
    return `${transitionName(segment)} · ${Math.round((Number(message.amount) || 0) * 100)}%`;
  }
  return 'press a key or ▶ Preview';
}

// The readout is drawn, not written: a change of the document's text makes the web view lay out
// and paint far more than the readout, 30 times a second while a note plays. Its words are in
// its accessible name.
function morphReadout() {
  let text = morphReadoutText(latestMonitor());
  const readout = makeCanvas('morph-readout', (context, width, height) => {
    context.font = '12px system-ui, sans-serif';
    context.fillStyle = MUTED;
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.fillText(text, width / 2, height / 2);
  });
  readout.setAttribute('role', 'status');
  readout.setAttribute('aria-label', text);
  addMonitorDrawing(readout, (message) => {
    const now = morphReadoutText(message);
    if (now === text) return;
    text = now;
    readout.setAttribute('aria-label', text);
    readout.redraw();
  });
  return readout;
}

export function morphPanel(ctx) {
  const readout = morphReadout();
  const synced = Number(ctx.valueOf('sync')) === 1;
  return el('div', { class: 'morph-panel' },
    ctx.knob('morph', 'big'),
    readout,
    choice(ctx, 'sync'),
    choice(ctx, 'playMode'),
    el('p', { class: 'note' }, synced
      ? 'Sync: a note runs the timeline in time with the song'
      : 'Free: the Morph knob is the position (turn it or automate it)'));
}

// The bar length of one meter level on a 48 dB scale, as a share of the width.
export function meterShare(level) {
  const db = 20 * Math.log10(Math.max(1e-5, Number(level) || 0));
  return Math.min(1, Math.max(0, (db + 48) / 48));
}

function drawMeter(context, width, height, message) {
  const playing = Boolean(message && message.playing);
  const half = height / 2 - 1;
  const gradient = context.createLinearGradient(0, 0, width, 0);
  gradient.addColorStop(0, '#5ee6c8');
  gradient.addColorStop(0.8, '#ffb066');
  gradient.addColorStop(1, '#ff8f80');
  [playing ? message.left : 0, playing ? message.right : 0].forEach((level, row) => {
    const y = row === 0 ? 0 : height / 2 + 1;
    context.fillStyle = 'rgba(0, 0, 0, .3)';
    context.fillRect(0, y, width, half);
    context.fillStyle = gradient;
    context.fillRect(0, y, meterShare(level) * width, half);
  });
}

export function outputSection(ctx) {
  let last = latestMonitor();
  const meter = makeCanvas('output-meter', (context, width, height) => drawMeter(context, width, height, last));
  addMonitorDrawing(meter, (message) => {
    last = message;
    meter.redraw();
  });
  return [
    el('div', { class: 'knob-row' }, ['mix', 'width', 'outputLevel', 'attack', 'release'].map((key) => ctx.knob(key, 'small'))),
    meter,
    playControls(ctx),
    el('div', { class: 'control-row' }, ctx.control('keysTranspose'), ctx.control('lengthUnit')),
    el('div', { class: 'control-row' },
      ctx.player.button({ startLabel: '▶ Preview', stopLabel: '❚❚ Stop', className: 'preview-button',
        title: 'play the whole morph from the start (C3); Loop at the top left repeats it' }),
      writeAudioButton()),
  ];
}
