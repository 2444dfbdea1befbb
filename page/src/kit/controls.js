// Small controls: parameter lists and toggles, and the product's segmented choices, sliders,
// selects and switches.
import { el } from './dom.js';

function sameValue(a, b) {
  return Math.abs(Number(a) - Number(b)) <= 1e-4;
}

// A long list is made with its current option alone and takes the others when it is first
// reached (a press, a key, the focus): its options are most of a page's first layout otherwise.
const LONG_LIST = 16;

function selectOf(options, current, onChange, attributes) {
  const select = el('select', attributes);
  const index = Math.max(0, options.findIndex(([value]) => sameValue(value, current)));
  const fill = () => {
    select.replaceChildren(...options.map(([value, label]) => new Option(String(label), String(value))));
    select.selectedIndex = index;
  };
  if (options.length > LONG_LIST && options[index]) {
    select.add(new Option(String(options[index][1]), String(options[index][0])));
    const whole = () => {
      for (const type of ['pointerdown', 'mousedown', 'keydown', 'focus']) select.removeEventListener(type, whole, true);
      fill();
    };
    for (const type of ['pointerdown', 'mousedown', 'keydown', 'focus']) select.addEventListener(type, whole, true);
  } else {
    fill();
  }
  select.addEventListener('change', () => onChange(Number(options[select.options.length === options.length ? select.selectedIndex : index][0])));
  return select;
}

// A list parameter: its label over a select of its options; a choice sets it and renders.
export function listControl(ctx, definition) {
  const select = selectOf(definition.options, ctx.valueOf(definition.key),
    (value) => ctx.setValue(definition.key, value, { redraw: true }), { 'aria-label': definition.label });
  ctx.registerRefresh(() => {
    const index = definition.options.findIndex(([value]) => sameValue(value, ctx.valueOf(definition.key)));
    select.selectedIndex = Math.max(0, index);
  });
  return el('label', { class: 'list-control', dataset: { key: definition.key } },
    el('span', { class: 'control-label' }, definition.label), select);
}

// A toggle parameter: a pill with its label, lit when on; a click flips it and renders.
export function toggleControl(ctx, definition) {
  const isOn = () => Boolean(ctx.valueOf(definition.key));
  const button = el('button', { type: 'button', class: 'pill', dataset: { key: definition.key },
    onclick: () => ctx.setValue(definition.key, !isOn(), { redraw: true }) }, definition.label);
  const refresh = () => {
    button.classList.toggle('on', isOn());
    button.setAttribute('aria-pressed', String(isOn()));
  };
  refresh();
  ctx.registerRefresh(refresh);
  return button;
}

// Buttons side by side, one per [value, label], the current one lit and pressed; name: what the
// group chooses.
export function segmentedChoice(options, current, onChoose, { title, className, name } = {}) {
  return el('div', { class: ['segmented', className], role: 'group', title, 'aria-label': name },
    options.map(([value, label]) => {
      const lit = current !== undefined && sameValue(value, current);
      return el('button', {
        type: 'button', class: ['segment', lit && 'on'], 'aria-pressed': String(lit),
        onclick: () => onChoose(value),
      }, label);
    }));
}

// Label, range input and value text; onInput(value, final) on every input and at the end of a
// drag; name: the range's accessible name when the label alone does not say whose it is.
export function slider({ label, min, max, step, value, text, onInput, title, className, name }) {
  const range = el('input', { type: 'range', min, max, step, 'aria-label': name });
  range.value = String(value);
  const shown = el('span', { class: 'slider-text' }, text(value));
  range.setAttribute('aria-valuetext', text(value));
  range.addEventListener('input', () => {
    shown.textContent = text(Number(range.value));
    range.setAttribute('aria-valuetext', shown.textContent);
    onInput(Number(range.value), false);
  });
  range.addEventListener('change', () => onInput(Number(range.value), true));
  return el('label', { class: ['slider', className], title }, el('span', { class: 'control-label' }, label), range, shown);
}

// A select of [value, label] options; a change calls back with the number.
export function plainSelect(options, current, onChange, { title, className, label } = {}) {
  return selectOf(options, current, onChange, { title, class: className, 'aria-label': label });
}

// A small sliding pill with its label; a click calls back with the opposite state.
export function switchControl({ label, on, colour, onToggle, title, name }) {
  const button = el('button', {
    type: 'button', class: ['switch', on && 'on'], role: 'switch', 'aria-checked': String(Boolean(on)), title, 'aria-label': name,
    style: colour ? { '--switch-colour': colour } : undefined,
    onclick: () => onToggle(!on),
  }, el('span', { class: 'switch-track' }, el('span', { class: 'switch-knob' })), el('span', { class: 'switch-label' }, label));
  return button;
}
