// The knob's value popover: a number field in the unit its label names (percent parameters show
// and take hundreds: Mix at 1 shows 100) and a Default button.
import { el } from './dom.js';
import { openPopover } from './popover.js';

// How many shown units one unit of the value is: percent parameters are shown times 100.
export function shownScale(definition) {
  return definition.unit === '%' ? 100 : 1;
}

export function popoverTitle(definition) {
  return `${definition.section} ${definition.label}`.replace(/^(\S+ \d+) \1(?= |$)/, '$1');
}

// The value a typed text asks for, clamped to the range; null for a text that is no number.
export function typedValue(definition, text) {
  const typed = Number(text);
  if (String(text).trim() === '' || Number.isNaN(typed)) return null;
  return Math.min(definition.max, Math.max(definition.min, typed / shownScale(definition)));
}

// The field's text for a value: in shown units, at most four decimals.
export function fieldText(definition, value) {
  return String(Number((Number(value) * shownScale(definition)).toFixed(4)));
}

// Opens the popover under the knob; focus: whether the field takes the focus.
export function openValuePopover(ctx, definition, knob, { focus = false } = {}) {
  const scale = shownScale(definition);
  const label = definition.unit ? `Value (${definition.unit})` : 'Value';
  const field = el('input', {
    type: 'number', class: 'popover-number', step: definition.step ? definition.step * scale : 'any',
    min: definition.min * scale, max: definition.max * scale, 'aria-label': `${definition.label}, ${label}`,
  });
  field.value = fieldText(definition, ctx.valueOf(definition.key));
  const take = (commit) => {
    const value = typedValue(definition, field.value);
    if (value === null) return;
    ctx.setValue(definition.key, value, { redraw: false });
    if (commit) field.value = fieldText(definition, value);
  };
  field.addEventListener('input', () => take(false));
  field.addEventListener('change', () => take(true));
  const reset = el('button', { type: 'button', class: 'button small', 'aria-label': `Default ${definition.label}`, onclick: () => {
    ctx.setValue(definition.key, definition.value, { redraw: false });
    field.value = fieldText(definition, definition.value);
  } }, 'Default');
  openPopover({
    anchor: knob, sheet: ctx.sheet(), title: popoverTitle(definition), key: definition.key,
    content: el('div', { class: 'popover-row' }, el('span', { class: 'popover-label', 'aria-hidden': 'true' }, label), field, reset),
  });
  if (focus) {
    field.focus();
    field.select();
  }
}
