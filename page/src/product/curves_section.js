// The Curves section: curve tabs, the selected transition's status, the curve editor with its
// axis and the shape buttons beside it, and the transition fields.
import { normalisePatch } from '../model/index.js';
import { el } from '../kit/dom.js';
import { curveEditor } from './curve_editor.js';
import { curveTabs, curveStatus, shapeButtons } from './curve_tabs.js';
import { transitionFields } from './transition_fields.js';

const AXIS = ['100%', '80%', '60%', '40%', '20%', '0%'];

export function curvesSection(ctx) {
  normalisePatch(ctx.patch);
  return [
    el('div', { class: 'curve-head' }, curveTabs(ctx), curveStatus(ctx)),
    el('div', { class: 'curve-area' },
      el('div', { class: 'curve-axis' }, AXIS.map((text) => el('span', null, text))),
      curveEditor(ctx),
      shapeButtons(ctx)),
    transitionFields(ctx),
  ];
}
