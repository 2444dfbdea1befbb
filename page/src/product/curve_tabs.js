// Curve pictures and the buttons around the curve editor: the curve tabs with their thumbnails,
// the selected transition's status with Reset to All, and the shape buttons.
import { normalisePatch, curveOf, evaluateCurve, curvePreset, CURVE_PRESET_NAMES } from '../model/index.js';
import { el } from '../kit/dom.js';
import { makeCanvas } from '../kit/canvas.js';
import { SOURCE_COLOURS, transitionName } from './product.js';
import { selectedTransition, selectTransition } from './selection.js';
import { storeCurve } from './curve_editor.js';

const IVORY = '#f4ead8';

// A small picture of a curve; points() is read at every draw.
export function curveThumbnail(points, colours, className = 'curve-thumb') {
  return makeCanvas(className, (context, w, h) => {
    const curve = points();
    if (!Array.isArray(curve) || curve.length === 0) return;
    const gradient = context.createLinearGradient(0, 0, w, 0);
    gradient.addColorStop(0, colours[0]);
    gradient.addColorStop(1, colours[1]);
    context.beginPath();
    for (let x = 0; x <= w; x += 2) {
      const y = 3 + (1 - evaluateCurve(curve, (x / w) * 1000)) * (h - 6);
      if (x === 0) context.moveTo(x, y); else context.lineTo(x, y);
    }
    context.strokeStyle = gradient;
    context.lineWidth = 2;
    context.lineJoin = 'round';
    context.stroke();
  });
}

function tab(ctx, { label, title, lit, points, colours, onSelect }) {
  const thumb = curveThumbnail(points, colours);
  ctx.registerRefresh(() => thumb.redraw());
  return el('button', { type: 'button', class: ['curve-tab', lit && 'on'], title, 'aria-pressed': String(lit), onclick: onSelect },
    thumb, el('span', { class: 'curve-tab-label' }, label));
}

export function curveTabs(ctx) {
  const { transitions } = normalisePatch(ctx.patch);
  const selected = selectedTransition(transitions.length);
  const choose = (index) => () => {
    selectTransition(index);
    ctx.render();
  };
  return el('div', { class: 'curve-tabs', role: 'group' },
    tab(ctx, { label: 'All curves', title: 'the curve every transition follows unless it has its own', lit: selected < 0,
      points: () => ctx.patch.allCurve, colours: [IVORY, IVORY], onSelect: choose(-1) }),
    transitions.map((transition, k) => tab(ctx, {
      label: transitionName(k), title: `the curve of ${transitionName(k)}`, lit: selected === k,
      points: () => curveOf(ctx.patch, ctx.patch.transitions[k]), colours: [SOURCE_COLOURS[k], SOURCE_COLOURS[k + 1]],
      onSelect: choose(k),
    })));
}

// With a transition selected: its name, "edited" when it has its own curve, and Reset to All.
export function curveStatus(ctx) {
  const { transitions } = normalisePatch(ctx.patch);
  const selected = selectedTransition(transitions.length);
  if (selected < 0) return null;
  const own = Array.isArray(transitions[selected].curve);
  return el('div', { class: 'curve-status' },
    el('strong', null, transitionName(selected)),
    own && el('span', { class: 'edited-tag' }, 'edited'),
    el('button', { type: 'button', class: 'button small reset-curve', title: 'this transition follows the shared curve again',
      disabled: !own, onclick: () => {
        transitions[selected].curve = null;
        ctx.changed({ redraw: true });
      } }, 'Reset to All'));
}

export function shapeButtons(ctx) {
  return el('div', { class: 'shape-buttons' }, CURVE_PRESET_NAMES.map((name) => el('button', {
    type: 'button', class: 'shape-button', title: `the curve becomes ${name}`,
    onclick: () => {
      storeCurve(ctx.patch, curvePreset(name));
      ctx.changed({ redraw: true });
    },
  }, curveThumbnail(() => curvePreset(name), [IVORY, IVORY], 'shape-thumb'), el('span', null, name))));
}
