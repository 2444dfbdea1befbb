// The curve editor: grid, the edited curve with its fill and points, the play line; gestures to
// add, drag, bend and delete points and to bend a segment with the wheel. From the keyboard one
// point is selected (Page Up and Page Down, Home and End pick another): the arrows move it
// (Shift finely), Delete removes it, Insert adds one halfway to the next.
import { normalisePatch, evaluateCurve, segmentsOf, deepCopy } from '../model/index.js';
import { makeCanvas } from '../kit/canvas.js';
import { SOURCE_COLOURS, transitionName } from './product.js';
import { selectedTransition } from './selection.js';
import { layoutPoint, clamp } from './pointer.js';
import { soundingVoices } from '../bridge/monitor.js';

const IVORY = '#f4ead8';
const FOCUS_RING = '#5ee6c8';
const SPAN = 1000;
const HIT_PX = 12;
const DOUBLE_TAP_MS = 350;
const DRAG_PX = 5;
const BEND_PX = 80;
export const CURVE_TOOLTIP = 'drag a point · tap to add one · double-tap to delete · drag (or scroll) a line to bend it';

const snap = (x) => Math.round(x / 5) * 5;

const CURVE_KEYS = 'page up and page down select a point, the arrows move it, delete removes it, insert adds one after it';

// The last tap (time, point index): kept across renders, since a tap that adds a point renders.
let lastTap = null;
// The point the keys move; kept across renders, since every key edit renders.
let keyPoint = 0;

// The curve the editor shows and changes: the shared one, or the selected transition's own
// curve, or (until its first edit gives it a copy) the shared one.
export function editedCurve(patch) {
  const { transitions, allCurve } = normalisePatch(patch);
  const selected = selectedTransition(transitions.length);
  if (selected >= 0 && Array.isArray(transitions[selected].curve)) return transitions[selected].curve;
  return allCurve;
}

// Writes points as the edited curve (the selected transition gets its own curve).
export function storeCurve(patch, points) {
  const { transitions } = normalisePatch(patch);
  const selected = selectedTransition(transitions.length);
  if (selected >= 0) transitions[selected].curve = points;
  else patch.allCurve = points;
}

// The two colours of the edited curve: ivory for the shared one, the transition's colours else.
export function curveColours(patch) {
  const selected = selectedTransition(normalisePatch(patch).transitions.length);
  return selected < 0 ? [IVORY, IVORY] : [SOURCE_COLOURS[selected], SOURCE_COLOURS[selected + 1]];
}

// The first k with points[k].x <= x <= points[k + 1].x, or -1.
export function segmentUnder(points, x) {
  for (let k = 0; k + 1 < points.length; ++k) {
    if (Number(points[k][0]) <= x && x <= Number(points[k + 1][0])) return k;
  }
  return -1;
}

// Where each voice stands across the edited curve (0 … 1), for the voices that play the shown
// transition (any, when the shared curve is shown).
function playLineShares(patch, tempo, voices) {
  if (!voices.length) return [];
  const selected = selectedTransition(normalisePatch(patch).transitions.length);
  const { segments } = segmentsOf(patch, tempo);
  const shares = [];
  for (const voice of voices) {
    const segmentIndex = Math.floor(Number(voice.segment) || 0);
    const segment = segments[segmentIndex];
    if ((selected >= 0 && selected !== segmentIndex) || !segment || !(segment.width > 0)) continue;
    shares.push((Number(voice.position) - segment.start) / segment.width);
  }
  return shares;
}

// What a key does to the points (a fresh copy): {points, selected} after it, or null for other keys.
// x moves by 5 (Shift: 1) between the neighbours, like a drag; the value by 0.05 (Shift: 0.01).
export function curveKey(key, shift, points, selected) {
  const n = points.length;
  const at = Math.min(Math.max(0, selected), Math.max(0, n - 1));
  const pick = { PageDown: at + 1, PageUp: at - 1, Home: 0, End: n - 1 }[key];
  if (pick !== undefined) return n ? { points, selected: clamp(pick, 0, n - 1) } : null;
  if (!n && key !== 'Insert') return null;
  const copy = deepCopy(points);
  if (key === 'Delete' || key === 'Backspace') {
    copy.splice(at, 1);
    return { points: copy, selected: Math.max(0, Math.min(at, copy.length - 1)) };
  }
  if (key === 'Insert' || key === '+') {
    const from = n ? Number(copy[at][0]) : 0;
    const to = at + 1 < n ? Number(copy[at + 1][0]) : SPAN;
    const x = clamp(snap((from + to) / 2), 0, SPAN);
    if (copy.some(([px]) => Number(px) === x)) return null;
    copy.push([x, n ? clamp(evaluateCurve(points, x), 0, 1) : 0.5, 0]);
    copy.sort((a, b) => a[0] - b[0]);
    return { points: copy, selected: copy.findIndex(([px]) => px === x) };
  }
  const dx = { ArrowLeft: -1, ArrowRight: 1 }[key];
  const dy = { ArrowDown: -1, ArrowUp: 1 }[key];
  if (dx === undefined && dy === undefined) return null;
  const point = copy[at];
  if (dx) {
    const low = at > 0 ? Number(copy[at - 1][0]) + 1 : 0;
    const high = at + 1 < n ? Number(copy[at + 1][0]) - 1 : SPAN - 1;
    point[0] = clamp(Number(point[0]) + dx * (shift ? 1 : 5), low, high);
  } else {
    point[1] = clamp(Math.round((Number(point[1]) + dy * (shift ? 0.01 : 0.05)) * 1000) / 1000, 0, 1);
  }
  return { points: copy, selected: at };
}

// What a screen reader says of the curve editor: whose curve, and the selected point.
export function curveText(patch, points, selected) {
  const chosen = selectedTransition(normalisePatch(patch).transitions.length);
  const whose = chosen < 0 ? 'Shared curve' : `Curve of ${transitionName(chosen)}`;
  if (!points.length) return `${whose}: no points`;
  const at = Math.min(Math.max(0, selected), points.length - 1);
  const [x, y] = points[at];
  return `${whose}: point ${at + 1} of ${points.length}, ${Math.round(Number(x) / 10)}% across at ${Math.round(Number(y) * 100)}%`;
}

function drawCurveEditor(ctx, context, w, h, points, focusedPoint = -1) {
  const y = (v) => (1 - v) * (h - 4) + 2;
  const [first, second] = curveColours(ctx.patch);
  context.fillStyle = '#1b1522';
  context.fillRect(0, 0, w, h);
  context.fillStyle = 'rgba(244, 234, 216, .09)';
  for (let k = 0; k <= 5; ++k) context.fillRect(0, Math.round(y(k / 5)), w, 1);
  for (let k = 1; k <= 7; ++k) context.fillRect(Math.round((k / 8) * w), 0, 1, h);
  const gradient = context.createLinearGradient(0, 0, w, 0);
  gradient.addColorStop(0, first);
  gradient.addColorStop(1, second);
  if (points.length) {
    context.beginPath();
    for (let x = 0; x <= w; x += 2) {
      const v = evaluateCurve(points, (x / w) * SPAN);
      if (x === 0) context.moveTo(x, y(v)); else context.lineTo(x, y(v));
    }
    context.lineTo(w, y(evaluateCurve(points, SPAN)));
    context.strokeStyle = gradient;
    context.lineWidth = 2.5;
    context.lineJoin = 'round';
    context.stroke();
    context.lineTo(w, h);
    context.lineTo(0, h);
    context.closePath();
    context.globalAlpha = 0.16;
    context.fillStyle = gradient;
    context.fill();
    context.globalAlpha = 1;
  }
  points.forEach(([px, py], index) => {
    context.beginPath();
    context.arc((px / SPAN) * w, y(py), 5, 0, Math.PI * 2);
    context.fillStyle = IVORY;
    context.fill();
    context.lineWidth = 2;
    context.strokeStyle = second;
    context.stroke();
    if (index === focusedPoint) {
      // the point the keys move: a ring in the focus colour
      context.beginPath();
      context.arc((px / SPAN) * w, y(py), 9, 0, Math.PI * 2);
      context.lineWidth = 2;
      context.strokeStyle = FOCUS_RING;
      context.stroke();
    }
  });
}

// A play line over the curve for every sounding voice in the shown transition; the rectangles.
function drawPlayLines(ctx, context, w, h, message) {
  context.fillStyle = 'rgba(244, 234, 216, .5)';
  return playLineShares(ctx.patch, ctx.host.tempo(), soundingVoices(message)).map((share) => {
    const x = Math.round(share * w);
    context.fillRect(x, 0, 1, h);
    return { x, y: 0, width: 1, height: h };
  });
}

export function curveEditor(ctx) {
  let drag = null;
  // The ring shows while the keyboard has the focus here.
  const keyRing = () => (canvas.matches(':focus-visible') ? Math.min(keyPoint, editedCurve(ctx.patch).length - 1) : -1);
  const canvas = makeCanvas('curve-editor', (context, w, h) =>
    drawCurveEditor(ctx, context, w, h, drag ? drag.points : editedCurve(ctx.patch), keyRing()),
  { mark: (context, w, h, message) => drawPlayLines(ctx, context, w, h, message) });
  canvas.title = CURVE_TOOLTIP;
  canvas.tabIndex = 0;
  canvas.dataset.focus = 'curve-editor';
  canvas.setAttribute('role', 'group');
  canvas.setAttribute('aria-roledescription', 'curve editor');
  canvas.setAttribute('aria-description', CURVE_KEYS);
  const name = () => canvas.setAttribute('aria-label', curveText(ctx.patch, editedCurve(ctx.patch), keyPoint));
  name();
  ctx.registerRefresh(name);
  canvas.addEventListener('focus', () => canvas.redraw());
  canvas.addEventListener('blur', () => canvas.redraw());
  canvas.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const points = editedCurve(ctx.patch);
    const asked = curveKey(event.key, event.shiftKey, points, keyPoint);
    if (!asked) return;
    event.preventDefault();
    keyPoint = asked.selected;
    if (asked.points === points) {
      name();
      canvas.redraw();
    } else {
      store(asked.points, true);
    }
  });

  const position = (event) => {
    const { x, y, w, h } = layoutPoint(canvas, event);
    return { px: x, py: y, w, h, x: w > 0 ? (x / w) * SPAN : 0, value: clamp(1 - (y - 2) / (h - 4), 0, 1) };
  };
  const store = (points, final) => {
    storeCurve(ctx.patch, deepCopy(points));
    ctx.changed({ redraw: final });
  };

  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    canvas.setPointerCapture(event.pointerId);
    const at = position(event);
    const points = deepCopy(editedCurve(ctx.patch));
    const y = (v) => (1 - v) * (at.h - 4) + 2;
    const hit = points.findIndex(([px, py]) => Math.hypot((px / SPAN) * at.w - at.px, y(py) - at.py) <= HIT_PX);
    const now = performance.now();
    if (hit >= 0 && lastTap && lastTap.index === hit && now - lastTap.time < DOUBLE_TAP_MS) {
      points.splice(hit, 1);
      lastTap = null;
      drag = null;
      store(points, true);
      return;
    }
    lastTap = { time: now, index: hit };
    if (hit >= 0) keyPoint = hit;
    if (hit >= 0) {
      drag = { kind: 'point', index: hit, points, start: at };
    } else {
      const segment = segmentUnder(points, at.x);
      drag = { kind: 'pending', index: segment, points, start: at, bend: segment >= 0 ? Number(points[segment][2]) || 0 : 0 };
    }
  });

  canvas.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const at = position(event);
    const { points } = drag;
    if (drag.kind === 'pending' && Math.hypot(at.px - drag.start.px, at.py - drag.start.py) > DRAG_PX) {
      drag.kind = drag.index >= 0 ? 'bend' : 'add';
    }
    if (drag.kind === 'point') {
      const k = drag.index;
      const low = k > 0 ? Number(points[k - 1][0]) + 1 : 0;
      const high = k + 1 < points.length ? Number(points[k + 1][0]) - 1 : SPAN - 1;
      points[k][0] = clamp(snap(at.x), low, high);
      points[k][1] = at.value;
      store(points, false);
      canvas.redraw();
    } else if (drag.kind === 'bend') {
      const k = drag.index;
      const direction = Number(points[k + 1][1]) >= Number(points[k][1]) ? 1 : -1;
      points[k][2] = clamp(drag.bend + ((at.py - drag.start.py) / BEND_PX) * direction, -1, 1);
      store(points, false);
      canvas.redraw();
    }
  });

  canvas.addEventListener('pointerup', (event) => {
    if (!drag) return;
    const { kind, points } = drag;
    drag = null;
    if (kind === 'pending' || kind === 'add') {
      const at = position(event);
      const x = clamp(snap(at.x), 0, SPAN);
      if (!points.some(([px]) => Number(px) === x)) {
        points.push([x, at.value, 0]);
        points.sort((a, b) => a[0] - b[0]);
        // A tap on the new point right away counts as the second tap of a double tap.
        if (lastTap) lastTap.index = points.findIndex(([px]) => px === x);
      }
      store(points, true);
    } else {
      store(points, true);
    }
  });
  canvas.addEventListener('pointercancel', () => {
    drag = null;
    canvas.redraw();
  });

  canvas.addEventListener('wheel', (event) => {
    const at = position(event);
    const points = deepCopy(editedCurve(ctx.patch));
    const k = segmentUnder(points, at.x);
    if (k < 0) return;
    event.preventDefault();
    if (event.deltaY === 0) return;
    points[k][2] = clamp((Number(points[k][2]) || 0) + (event.deltaY > 0 ? 0.1 : -0.1), -1, 1);
    store(points, true);
  }, { passive: false });
  return canvas;
}
