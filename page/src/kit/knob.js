// The knob: a dial drawn in a 100 by 100 picture, its value text and label, with drag (Shift
// for fine), tap for the value popover and double tap for the default. For the keyboard and
// screen readers it is a slider: arrows, Page Up/Down and Home/End (Shift for fine) send the
// same edits a drag sends, Enter opens the value popover.
import { shareOf, valueAtShare } from '../model/index.js';
import { el, svg } from './dom.js';
import { closePopover } from './popover.js';
import { sliderKey, steppedValue } from './keys.js';
import { openValuePopover, shownScale } from './value_popover.js';

export { popoverTitle } from './value_popover.js';

const DRAG_START_PX = 4;
const COARSE_PX = 180;
const FINE_PX = 800;
const TAP_MS = 350;
const DOUBLE_TAP_MS = 320;
const SINGLE_TAP_WAIT_MS = 240;
// Key steps as shares of the dial's turn.
const KEY_SHARE = 0.01;
const FINE_KEY_SHARE = 0.001;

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

// The value as a screen reader says it: the shown text, with the unit where the text has none.
export function spokenValue(definition, value) {
  const text = knobValueText(definition, value);
  return definition.unit === 'dB' ? `${text} dB` : text;
}

// The value a slider key moves a knob to: steps are shares of the dial's turn; a stepped
// parameter moves by at least one of its steps.
export function keyedValue(definition, value, move) {
  if (move.to) return move.to === 'min' ? definition.min : definition.max;
  const share = steppedValue(clampShare(shareOf(definition, value)), move, { min: 0, max: 1, step: KEY_SHARE, fineStep: FINE_KEY_SHARE });
  let next = valueAtShare(definition, share);
  if (definition.step) {
    next = Math.round(next / definition.step) * definition.step;
    if (Math.abs(next - value) < definition.step / 2) next = value + Math.sign(move.by) * definition.step;
    next = Math.min(definition.max, Math.max(definition.min, next));
  }
  return next;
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

// size: 'normal', 'small' or 'big'.
export function makeKnob(ctx, definition, size = 'normal') {
  const bipolar = definition.min < 0 && definition.max > 0;
  const origin = bipolar ? clampShare(shareOf(definition, 0)) : 0;
  const valueArc = svg('path', { class: 'knob-arc' });
  const pointer = svg('line', { class: 'knob-pointer', x1: 50, y1: 50 });
  // A two-sided knob marks its zero point in the arc's colour, so that at zero it still looks on.
  const [ox, oy] = pointAt(origin, 38);
  const dial = svg('svg', { class: 'knob-dial', viewBox: '0 0 100 100', 'aria-hidden': 'true' },
    svg('path', { class: 'knob-track', d: arcPath(0, 1) }),
    bipolar && svg('circle', { class: 'knob-origin', cx: ox.toFixed(3), cy: oy.toFixed(3), r: 5 }),
    valueArc,
    svg('circle', { class: 'knob-cap', cx: 50, cy: 50, r: 27 }),
    pointer);
  const valueText = el('div', { class: 'knob-value', 'aria-hidden': 'true' });
  const scale = shownScale(definition);
  const knob = el('div', {
    class: ['knob', size], dataset: { key: definition.key }, title: definition.label,
    role: 'slider', tabindex: '0', 'aria-label': definition.label,
    'aria-valuemin': definition.min * scale, 'aria-valuemax': definition.max * scale,
  }, dial, valueText, el('div', { class: 'knob-label', 'aria-hidden': 'true' }, definition.label));

  const refresh = () => {
    const value = Number(ctx.valueOf(definition.key));
    const share = clampShare(shareOf(definition, value));
    const from = bipolar ? origin : 0;
    if (Math.abs(share - from) < 0.002) valueArc.removeAttribute('d');
    else valueArc.setAttribute('d', arcPath(from, share));
    const [px, py] = pointAt(share, 24);
    pointer.setAttribute('x2', px.toFixed(3));
    pointer.setAttribute('y2', py.toFixed(3));
    valueText.textContent = knobValueText(definition, value);
    knob.setAttribute('aria-valuenow', String(Number((value * scale).toFixed(4))));
    knob.setAttribute('aria-valuetext', spokenValue(definition, value));
  };
  refresh();
  ctx.registerRefresh(refresh);

  knob.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      openValuePopover(ctx, definition, knob, { focus: true });
      return;
    }
    const move = sliderKey(event);
    if (!move) return;
    event.preventDefault();
    const value = Number(ctx.valueOf(definition.key));
    const next = keyedValue(definition, value, move);
    if (next !== value) ctx.setValue(definition.key, next, { redraw: false });
  });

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
    knob.focus({ preventScroll: true });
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
      if (knob.isConnected) openValuePopover(ctx, definition, knob);
    }, SINGLE_TAP_WAIT_MS);
  });
  dial.addEventListener('pointercancel', endDrag);
  dial.addEventListener('lostpointercapture', endDrag);
  return knob;
}
