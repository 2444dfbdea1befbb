// The knob: a dial drawn in a 100 by 100 picture, its value text and label, with drag (Shift
// for fine), tap for the value popover and double tap for the default.
import { shareOf, valueAtShare } from '../model/index.js';
import { el, svg } from './dom.js';
import { closePopover, openPopover } from './popover.js';

const DRAG_START_PX = 4;
const COARSE_PX = 180;
const FINE_PX = 800;
const TAP_MS = 350;
const DOUBLE_TAP_MS = 320;
const SINGLE_TAP_WAIT_MS = 240;

let heldKnobs = 0;

// True while any knob is held down.
export function knobIsHeld() {
  return heldKnobs > 0;
}

export function knobValueText(definition, value) {
  if (definition.format) return definition.format(value);
  if (definition.unit === '%') return `${Math.round(value * 100)}%`;
  if (definition.unit === 'ms') return `${value < 10 ? value.toFixed(1) : Math.round(value)} ms`;
  if (definition.unit === 'dB') return `${value > 0 ? '+' : ''}${value.toFixed(1)}`;
  return String(value);
}

function pointAt(share, radius) {
  const angle = ((135 + 270 * share) * Math.PI) / 180;
  return [50 + radius * Math.cos(angle), 50 + radius * Math.sin(angle)];
}

// The SVG path of an arc of radius 38 from one share to another (clockwise on screen).
export function arcPath(fromShare, toShare, radius = 38) {
  const a = Math.min(fromShare, toShare);
  const b = Math.max(fromShare, toShare);
  const [x0, y0] = pointAt(a, radius);
  const [x1, y1] = pointAt(b, radius);
  const large = (b - a) * 270 > 180 ? 1 : 0;
  return `M ${x0.toFixed(3)} ${y0.toFixed(3)} A ${radius} ${radius} 0 ${large} 1 ${x1.toFixed(3)} ${y1.toFixed(3)}`;
}

function clampShare(share) {
  return Math.min(1, Math.max(0, Number.isFinite(share) ? share : 0));
}

export function popoverTitle(definition) {
  return `${definition.section} ${definition.label}`.replace(/^(\S+ \d+) \1(?= |$)/, '$1');
}

function valuePopover(ctx, definition, anchor) {
  const decimals = (value) => String(Number(Number(value).toFixed(4)));
  const field = el('input', {
    type: 'number', class: 'popover-number', step: definition.step ?? 'any', min: definition.min, max: definition.max,
  });
  field.value = decimals(ctx.valueOf(definition.key));
  const take = (commit) => {
    const typed = Number(field.value);
    if (field.value.trim() === '' || Number.isNaN(typed)) return;
    const value = Math.min(definition.max, Math.max(definition.min, typed));
    ctx.setValue(definition.key, value, { redraw: false });
    if (commit) field.value = decimals(value);
  };
  field.addEventListener('input', () => take(false));
  field.addEventListener('change', () => take(true));
  const reset = el('button', { type: 'button', class: 'button small', onclick: () => {
    ctx.setValue(definition.key, definition.value, { redraw: false });
    field.value = decimals(definition.value);
  } }, 'Default');
  const label = definition.unit ? `Value (${definition.unit})` : 'Value';
  openPopover({
    anchor, sheet: ctx.sheet(), title: popoverTitle(definition), key: definition.key,
    content: el('div', { class: 'popover-row' }, el('span', { class: 'popover-label' }, label), field, reset),
  });
}

// size: 'normal', 'small' or 'big'.
export function makeKnob(ctx, definition, size = 'normal') {
  const bipolar = definition.min < 0 && definition.max > 0;
  const valueArc = svg('path', { class: 'knob-arc' });
  const pointer = svg('line', { class: 'knob-pointer', x1: 50, y1: 50 });
  const dial = svg('svg', { class: 'knob-dial', viewBox: '0 0 100 100', 'aria-hidden': 'true' },
    svg('path', { class: 'knob-track', d: arcPath(0, 1) }),
    valueArc,
    svg('circle', { class: 'knob-cap', cx: 50, cy: 50, r: 27 }),
    pointer);
  const valueText = el('div', { class: 'knob-value' });
  const knob = el('div', { class: ['knob', size], dataset: { key: definition.key }, title: definition.label },
    dial, valueText, el('div', { class: 'knob-label' }, definition.label));

  const refresh = () => {
    const value = Number(ctx.valueOf(definition.key));
    const share = clampShare(shareOf(definition, value));
    const from = bipolar ? clampShare(shareOf(definition, 0)) : 0;
    if (Math.abs(share - from) < 0.002) valueArc.removeAttribute('d');
    else valueArc.setAttribute('d', arcPath(from, share));
    const [px, py] = pointAt(share, 24);
    pointer.setAttribute('x2', px.toFixed(3));
    pointer.setAttribute('y2', py.toFixed(3));
    valueText.textContent = knobValueText(definition, value);
  };
  refresh();
  ctx.registerRefresh(refresh);

  let drag = null;
  let lastTap = -Infinity;
  let tapTimer = 0;
  const endDrag = () => {
    if (!drag) return;
    drag = null;
    heldKnobs = Math.max(0, heldKnobs - 1);
  };
  dial.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    try { dial.setPointerCapture(event.pointerId); } catch { /* a synthetic pointer */ }
    if (!drag) heldKnobs += 1;
    drag = { x: event.clientX, y: event.clientY, share: clampShare(shareOf(definition, Number(ctx.valueOf(definition.key)))), time: performance.now(), moved: false };
  });
  dial.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < DRAG_START_PX) return;
    drag.moved = true;
    let value = valueAtShare(definition, drag.share + (dx - dy) / (event.shiftKey ? FINE_PX : COARSE_PX));
    if (definition.step) value = Math.round(value / definition.step) * definition.step;
    if (value !== Number(ctx.valueOf(definition.key))) {
      ctx.setValue(definition.key, value, { redraw: false });
    }
  });
  dial.addEventListener('pointerup', () => {
    if (!drag) return;
    const tap = !drag.moved && performance.now() - drag.time < TAP_MS;
    endDrag();
    if (!tap) return;
    const now = performance.now();
    clearTimeout(tapTimer);
    if (now - lastTap < DOUBLE_TAP_MS) {
      lastTap = -Infinity;
      closePopover();
      ctx.setValue(definition.key, definition.value, { redraw: false });
      return;
    }
    lastTap = now;
    tapTimer = setTimeout(() => {
      if (knob.isConnected) valuePopover(ctx, definition, knob);
    }, SINGLE_TAP_WAIT_MS);
  });
  dial.addEventListener('pointercancel', endDrag);
  dial.addEventListener('lostpointercapture', endDrag);
  return knob;
}
