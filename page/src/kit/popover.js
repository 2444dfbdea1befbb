// One popover at a time, placed under its anchor inside the sheet; a press elsewhere in the
// sheet closes it, except on a knob or on the preset name (they handle their own presses).
// Escape closes it; the focus, if it was inside, goes back to the anchor.
import { el } from './dom.js';
import { focusKeyOf, giveFocusBack } from './focus.js';

let open = null;
let titles = 0;

export function closePopover() {
  if (!open) return;
  open.sheet.removeEventListener('pointerdown', open.onPress, true);
  removeEventListener('keydown', open.onKey, true);
  const hadFocus = open.element.contains(document.activeElement);
  open.element.remove();
  const { onClose, anchor, anchorKey, sheet } = open;
  open = null;
  if (hadFocus) giveFocusBack(anchor, anchorKey, sheet);
  if (onClose) onClose();
}

export function popoverIsOpen(key) {
  return Boolean(open) && (key === undefined || open.key === key);
}

// Places a box of on-screen size under the anchor, kept inside the sheet, in the sheet's layout pixels.
export function placeInSheet(box, anchorRect, sheet) {
  const sheetRect = sheet.getBoundingClientRect();
  const z = sheetRect.width / (sheet.offsetWidth || sheetRect.width || 1) || 1;
  const width = box.offsetWidth * z;
  const height = box.offsetHeight * z;
  const top = Math.max(6, Math.min(anchorRect.bottom - sheetRect.top + 4, sheetRect.height - height - 6)) / z;
  const left = Math.max(6, Math.min(sheetRect.width - width - 6, anchorRect.left - sheetRect.left - 40)) / z;
  box.style.top = `${top}px`;
  box.style.left = `${left}px`;
}

// Opens a popover with a head (title and close button) and the given content under the anchor.
export function openPopover({ anchor, sheet, title, content, key, className, onClose }) {
  closePopover();
  const titleId = `popover-title-${++titles}`;
  const box = el('div', { class: ['popover', className], role: 'dialog', 'aria-labelledby': titleId },
    el('div', { class: 'popover-head' },
      el('span', { class: 'popover-title', id: titleId }, title),
      el('button', { class: 'popover-close', type: 'button', title: 'close', 'aria-label': `Close ${title}`, onclick: closePopover }, '✕')),
    content);
  sheet.append(box);
  placeInSheet(box, anchor.getBoundingClientRect(), sheet);
  const onPress = (event) => {
    if (box.contains(event.target)) return;
    if (event.target.closest && event.target.closest('.knob, .preset-name')) return;
    closePopover();
  };
  // A dialog above the popover takes its own Escape first.
  const onKey = (event) => {
    if (event.key !== 'Escape' || document.querySelector('.shade')) return;
    event.preventDefault();
    event.stopPropagation();
    closePopover();
  };
  sheet.addEventListener('pointerdown', onPress, true);
  addEventListener('keydown', onKey, true);
  open = { element: box, sheet, onPress, onKey, key, onClose, anchor, anchorKey: focusKeyOf(anchor, sheet) };
  return box;
}
