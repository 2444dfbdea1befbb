// One popover at a time, placed under its anchor inside the sheet; a press elsewhere in the
// sheet closes it, except on a knob or on the preset name (they handle their own presses).
import { el } from './dom.js';

let open = null;

export function closePopover() {
  if (!open) return;
  open.sheet.removeEventListener('pointerdown', open.onPress, true);
  open.element.remove();
  const { onClose } = open;
  open = null;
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
  const box = el('div', { class: ['popover', className], role: 'dialog' },
    el('div', { class: 'popover-head' },
      el('span', { class: 'popover-title' }, title),
      el('button', { class: 'popover-close', type: 'button', title: 'close', onclick: closePopover }, '✕')),
    content);
  sheet.append(box);
  placeInSheet(box, anchor.getBoundingClientRect(), sheet);
  const onPress = (event) => {
    if (box.contains(event.target)) return;
    if (event.target.closest && event.target.closest('.knob, .preset-name')) return;
    closePopover();
  };
  sheet.addEventListener('pointerdown', onPress, true);
  open = { element: box, sheet, onPress, key, onClose };
  return box;
}
