// The morph timeline: ruler, one lane per transition with its curve and label, boundary handles,
// the play position; a click selects a transition, a boundary drag sets the length before it.
// From the keyboard the arrows left and right select, up and down (Page Up and Down by whole
// units) change the selected transition's length.
import { normalisePatch, segmentsOf, transitionTables, valueOf } from '../model/index.js';
import { makeCanvas } from '../kit/canvas.js';
import { SOURCE_COLOURS, transitionName, lengthLabel } from './product.js';
import { selectedTransition, selectTransition } from './selection.js';
import { layoutPoint } from './pointer.js';
import { soundingVoices } from '../bridge/monitor.js';

const IVORY = '#f4ead8';
const MUTED = '#a99bb8';
const RULER = 18;
const LANE_TOP = 22;
const GRAB = 8;
const QUARTER = 0.25;
export const TIMELINE_TOOLTIP = 'click a transition to edit its curve · drag a boundary to change the length before it';
const TIMELINE_KEYS = 'left and right arrows select a transition, up and down change its length';

// Seconds of one length unit: a four-beat bar at the tempo, or one second.
export function unitSeconds(patch, tempo) {
  return Number(valueOf(patch, 'lengthUnit')) === 1 ? 1 : 240 / Math.max(20, Number(tempo) || 120);
}

// The length after a boundary drag: snapped to quarters, never below a quarter.
export function draggedLength(startLength, shareMoved, totalSeconds, unit) {
  const raw = startLength + (shareMoved * totalSeconds) / unit;
  return Math.max(QUARTER, Math.round(raw / QUARTER) * QUARTER);
}

export function transitionGradient(context, x0, x1, k, alpha = '') {
  const gradient = context.createLinearGradient(x0, 0, x1, 0);
  gradient.addColorStop(0, SOURCE_COLOURS[k] + alpha);
  gradient.addColorStop(1, SOURCE_COLOURS[k + 1] + alpha);
  return gradient;
}

// The label that fits a lane: name and length, else the name alone, else nothing.
export function laneLabel(measure, name, full, width) {
  if (measure(full) < width - 8) return full;
  if (measure(name) < width - 4) return name;
  return '';
}

function drawRuler(context, w, units) {
  const step = Math.max(1, Math.ceil(units / 24));
  context.font = '11px system-ui, sans-serif';
  context.fillStyle = MUTED;
  context.textBaseline = 'alphabetic';
  for (let n = 0; n <= units + 0.001; n += step) {
    const x = (n / Math.max(units, 0.001)) * w;
    context.fillRect(Math.min(w - 1, x), RULER - 4, 1, 4);
    if (n < units - 0.3) context.fillText(String(n + 1), Math.min(x + 6, w - 6), 11);
  }
}

function drawLane(context, patch, transition, table, k, segment, w, laneHeight, selected) {
  const x0 = segment.start * w;
  const width = segment.width * w;
  context.fillStyle = transitionGradient(context, x0, x0 + width, k, '44');
  context.fillRect(x0, LANE_TOP, width, laneHeight);
  if (selected) {
    context.strokeStyle = IVORY;
    context.lineWidth = 1.5;
    context.strokeRect(x0 + 1, LANE_TOP + 1, width - 2, laneHeight - 2);
  }
  context.beginPath();
  table.forEach((value, i) => {
    const x = x0 + (i / 256) * width;
    const y = LANE_TOP + 6 + (1 - value) * (laneHeight - 12);
    if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
  });
  context.lineWidth = 2.5;
  context.lineJoin = 'round';
  context.strokeStyle = transitionGradient(context, x0, x0 + width, k);
  context.stroke();
  context.font = '12px system-ui, sans-serif';
  context.fillStyle = IVORY;
  context.textAlign = 'center';
  const name = transitionName(k);
  const label = laneLabel((text) => context.measureText(text).width, name,
    `${name} (${lengthLabel(transition.length, valueOf(patch, 'lengthUnit'))})`, width);
  if (label) context.fillText(label, x0 + width / 2, LANE_TOP + laneHeight - 6);
  context.textAlign = 'start';
}

function drawBoundary(context, x, laneHeight) {
  context.fillStyle = IVORY;
  context.fillRect(x - 1, LANE_TOP, 2, laneHeight);
  context.fillStyle = '#3a2d48';
  context.strokeStyle = IVORY;
  context.lineWidth = 1;
  context.beginPath();
  context.roundRect(x - 4, LANE_TOP + laneHeight / 2 - 10, 8, 20, 3);
  context.fill();
  context.stroke();
}

// The play position of every sounding voice (a line under a small triangle on the ruler); the
// rectangles drawn in.
function drawPlayPositions(context, w, h, message) {
  return soundingVoices(message).map((voice) => {
    const x = Number(voice.position) * w;
    context.fillStyle = IVORY;
    context.fillRect(x - 1, RULER, 2, h - RULER);
    context.beginPath();
    context.moveTo(x - 5, RULER - 6);
    context.lineTo(x + 5, RULER - 6);
    context.lineTo(x, RULER);
    context.closePath();
    context.fill();
    return { x: x - 5, y: RULER - 6, width: 10, height: h - RULER + 6 };
  });
}

// What a screen reader says of the timeline: the selected transition and its length.
export function timelineText(patch, selected) {
  const { transitions } = normalisePatch(patch);
  if (selected < 0) return `Morph timeline: ${transitions.length} ${transitions.length === 1 ? 'transition' : 'transitions'}, none selected`;
  return `Morph timeline: ${transitionName(selected)} selected, ${lengthLabel(transitions[selected].length, valueOf(patch, 'lengthUnit'))}`;
}

// What a key does on the timeline: {select: index} or {length: new length}; null for other keys.
// The arrows left and right (Home, End) select; up and down change the length by a quarter, Page
// Up and Page Down by a whole bar or second; no length goes below a quarter.
export function timelineKey(key, selected, count, length) {
  const select = { ArrowLeft: Math.max(0, selected - 1), ArrowRight: Math.min(count - 1, selected + 1), Home: 0, End: count - 1 }[key];
  if (select !== undefined) return { select };
  const by = { ArrowUp: QUARTER, ArrowDown: -QUARTER, PageUp: 1, PageDown: -1 }[key];
  if (by === undefined || selected < 0) return null;
  return { length: Math.max(QUARTER, Math.round((Number(length) + by) / QUARTER) * QUARTER) };
}

function drawTimeline(ctx, context, w, h) {
  const patch = ctx.patch;
  const { transitions } = normalisePatch(patch);
  const tempo = ctx.host.tempo();
  const { segments, totalSeconds } = segmentsOf(patch, tempo);
  drawRuler(context, w, totalSeconds / unitSeconds(patch, tempo));
  const laneHeight = h - 2 - LANE_TOP;
  const selected = selectedTransition(transitions.length);
  const tables = transitionTables(patch, transitions);
  segments.forEach((segment, k) => drawLane(context, patch, transitions[k], tables[k], k, segment, w, laneHeight, k === selected));
  segments.forEach((segment, k) => { if (k > 0) drawBoundary(context, segment.start * w, laneHeight); });
}

// The index of the transition before the first boundary within reach of x, or -1.
function boundaryAt(segments, x, w) {
  for (let k = 1; k < segments.length; ++k) {
    if (Math.abs(segments[k].start * w - x) <= GRAB) return k - 1;
  }
  return -1;
}

export function timelineSection(ctx) {
  let drag = null;
  const canvas = makeCanvas('timeline', (context, w, h) => drawTimeline(ctx, context, w, h), { mark: drawPlayPositions });
  canvas.title = TIMELINE_TOOLTIP;
  const selectedNow = () => selectedTransition(normalisePatch(ctx.patch).transitions.length);
  const name = () => canvas.setAttribute('aria-label', timelineText(ctx.patch, selectedNow()));
  canvas.tabIndex = 0;
  canvas.dataset.focus = 'timeline';
  canvas.setAttribute('role', 'group');
  canvas.setAttribute('aria-roledescription', 'timeline');
  canvas.setAttribute('aria-description', TIMELINE_KEYS);
  name();
  ctx.registerRefresh(name);
  canvas.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const { transitions } = normalisePatch(ctx.patch);
    const selected = selectedNow();
    const asked = timelineKey(event.key, selected, transitions.length, selected >= 0 ? transitions[selected].length : 0);
    if (!asked) return;
    event.preventDefault();
    if (asked.select !== undefined) {
      if (asked.select === selected) return;
      selectTransition(asked.select);
      ctx.render();
    } else if (asked.length !== Number(transitions[selected].length)) {
      transitions[selected].length = asked.length;
      ctx.changed({ redraw: true });
    }
  });
  ctx.registerRefresh(() => canvas.redraw());
  const segmentsNow = () => segmentsOf(ctx.patch, ctx.host.tempo());

  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    const { x, w } = layoutPoint(canvas, event);
    if (!w) return;
    const { segments, totalSeconds } = segmentsNow();
    const before = boundaryAt(segments, x, w);
    if (before >= 0) {
      const { transitions } = normalisePatch(ctx.patch);
      drag = { before, startShare: x / w, startLength: Number(transitions[before].length) || 1, totalSeconds,
        unit: unitSeconds(ctx.patch, ctx.host.tempo()), moved: false };
      canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
      return;
    }
    const share = x / w;
    const hit = segments.findIndex((segment) => share >= segment.start && share <= segment.start + segment.width);
    if (hit >= 0) {
      selectTransition(hit);
      ctx.render();
    }
  });
  canvas.addEventListener('pointermove', (event) => {
    const { x, w } = layoutPoint(canvas, event);
    if (!drag) {
      canvas.style.cursor = w && boundaryAt(segmentsNow().segments, x, w) >= 0 ? 'ew-resize' : 'pointer';
      return;
    }
    const length = draggedLength(drag.startLength, x / w - drag.startShare, drag.totalSeconds, drag.unit);
    const transition = ctx.patch.transitions[drag.before];
    if (transition && transition.length !== length) {
      transition.length = length;
      drag.moved = true;
      canvas.redraw();
    }
  });
  const release = () => {
    if (!drag) return;
    const moved = drag.moved;
    drag = null;
    if (moved) ctx.changed({ redraw: true });
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  return canvas;
}
