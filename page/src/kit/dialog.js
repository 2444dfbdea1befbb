// The modal dialog: a shade over the window with a centred box. Resolves to
// {index, text}: the pressed button (-1 when dismissed) and the trimmed field text. Tab stays
// inside the box; closing gives the focus back to the control that had it before.
import { el } from './dom.js';
import { focusKeyOf, giveFocusBack, keepTabInside } from './focus.js';

let openClose = null;
let dialogs = 0;

// Closes the open dialog, if any, as dismissed.
export function closeDialog() {
  if (openClose) openClose(-1);
}

// onButton(index, text) may return false to keep the dialog open; primary: the index of the
// button drawn as the main one (-1 for none); onClose(index) runs as the dialog closes.
export function showDialog({ title, text, field, buttons = ['OK', 'Cancel'], build, wide = false, onButton, onClose, primary = 0, className } = {}) {
  closeDialog();
  const opener = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
  const openerKey = focusKeyOf(opener, document.body);
  return new Promise((resolve) => {
    let input = null;
    let done = false;
    const finish = (index) => {
      if (done) return;
      if (index >= 0 && onButton && onButton(index, input ? input.value.trim() : '') === false) return;
      done = true;
      openClose = null;
      removeEventListener('keydown', onKey, true);
      const hadFocus = shade.contains(document.activeElement) || document.activeElement === document.body;
      shade.remove();
      if (hadFocus) giveFocusBack(opener, openerKey);
      if (onClose) onClose(index);
      resolve({ index, text: input ? input.value.trim() : '' });
    };
    const onKey = (event) => {
      if (openClose !== finish) return;
      if (keepTabInside(box, event)) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        finish(-1);
      } else if (event.key === 'Enter' && input && event.target === input && input.tagName === 'INPUT') {
        event.preventDefault();
        finish(0);
      }
    };

    const id = `dialog-${++dialogs}`;
    const box = el('div', { class: ['dialog', wide && 'wide', className], role: 'dialog', 'aria-modal': 'true',
      'aria-labelledby': `${id}-title`, 'aria-describedby': text ? `${id}-text` : undefined },
    el('h2', { class: 'dialog-title', id: `${id}-title` }, title ?? ''));
    if (text) box.append(el('p', { class: 'dialog-text', id: `${id}-text` }, text));
    if (field) {
      const lines = field.lines || 1;
      input = lines > 1
        ? el('textarea', { rows: lines, placeholder: field.placeholder })
        : el('input', { type: 'text', placeholder: field.placeholder, spellcheck: 'false' });
      input.value = field.value ?? '';
      box.append(el('label', { class: 'dialog-field' }, field.label ? el('span', null, field.label) : null, input));
    }
    if (build) {
      const extra = build({ close: finish, box });
      if (extra) box.append(extra);
    }
    const buttonRow = el('div', { class: 'dialog-buttons' },
      buttons.map((label, index) => el('button', { class: ['button', index === primary && 'primary'], type: 'button', onclick: () => finish(index) }, label)));
    box.append(buttonRow);

    let pressedOnShade = false;
    const shade = el('div', {
      class: 'shade',
      onpointerdown: (event) => { pressedOnShade = event.target === shade; },
      onclick: (event) => { if (pressedOnShade && event.target === shade) finish(-1); },
    }, box);
    document.body.append(shade);
    addEventListener('keydown', onKey, true);
    openClose = finish;
    if (input) {
      input.focus();
      input.select();
    } else if (buttonRow.firstChild) {
      buttonRow.firstChild.focus();
    }
  });
}

// A dialog titled with the question; resolves to the pressed button's index (-1 when dismissed).
export async function askChoice(text, buttons) {
  const { index } = await showDialog({ title: text, buttons });
  return index;
}
