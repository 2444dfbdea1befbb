// The transition fields under the curve editor: Length, Type and Smooth, for the selected
// transition or, with none selected, for every transition (showing the first one's values).
import { normalisePatch, valueOf } from '../model/index.js';
import { el } from '../kit/dom.js';
import { plainSelect, segmentedChoice, slider } from '../kit/controls.js';
import { MORPH_TYPES, MORPH_TYPE_TOOLTIP, transitionName, lengthLabel } from './product.js';
import { selectedTransition } from './selection.js';

export const BAR_LENGTHS = [0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32];
export const SECOND_LENGTHS = [0.25, 0.5, 1, 2, 3, 4, 5, 6, 8, 10, 15, 20, 30];

// The length choices of a unit, with the current length added (in order) when it is not one of them.
export function lengthChoices(lengthUnit, current) {
  const choices = (Number(lengthUnit) === 1 ? SECOND_LENGTHS : BAR_LENGTHS).slice();
  const length = Number(current);
  if (Number.isFinite(length) && !choices.includes(length)) {
    choices.push(length);
    choices.sort((a, b) => a - b);
  }
  return choices;
}

function field(label, control) {
  return el('div', { class: 'transition-field' }, el('span', { class: 'control-label' }, label), control);
}

export function transitionFields(ctx) {
  const { transitions } = normalisePatch(ctx.patch);
  const selected = selectedTransition(transitions.length);
  const affected = selected < 0 ? transitions : [transitions[selected]];
  const shown = affected[0];
  const setAll = (key, value) => { for (const transition of affected) transition[key] = value; };
  const unit = valueOf(ctx.patch, 'lengthUnit');

  const lengths = lengthChoices(unit, shown.length).map((length) => [length, lengthLabel(length, unit)]);
  const length = plainSelect(lengths, Number(shown.length), (value) => {
    setAll('length', value);
    ctx.changed({ redraw: true });
  }, { className: 'length-select', label: 'Length',
    title: selected < 0 ? 'the length of every transition' : `the length of ${transitionName(selected)}` });

  const type = Number(shown.type) || 0;
  const shared = affected.every((transition) => (Number(transition.type) || 0) === type);
  const types = segmentedChoice(MORPH_TYPES.map(([label], value) => [value, label]), shared ? type : undefined, (value) => {
    setAll('type', value);
    ctx.changed({ redraw: true });
  }, { title: MORPH_TYPE_TOOLTIP, className: 'type-choice', name: 'Type' });

  const smooth = slider({ label: 'Smooth', min: 0, max: 1, step: 0.01, value: Number(shown.smooth) || 0,
    text: (value) => `${Math.round(value * 100)}%`, title: 'rounds the curve\'s corners and steps', className: 'smooth-slider',
    onInput: (value, final) => {
      setAll('smooth', value);
      ctx.changed({ redraw: final });
    } });

  return el('div', { class: 'transition-fields' }, field('Length', length), field('Type', types), smooth);
}
