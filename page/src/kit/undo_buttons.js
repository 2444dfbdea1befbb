// The header's Undo and Redo buttons: curved arrows, named by what they do, disabled when there
// is nothing to undo or redo (the editor keeps that up to date).
import { el, svg } from './dom.js';

const MAC = typeof navigator === 'object' && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent || '');
const UNDO_KEYS = MAC ? '⌘Z' : 'Ctrl+Z';
const REDO_KEYS = MAC ? '⇧⌘Z or ⌘Y' : 'Ctrl+Shift+Z or Ctrl+Y';

function arrow(flip) {
  return svg('svg', { class: 'undo-icon', viewBox: '0 0 20 20', 'aria-hidden': 'true', style: flip ? { transform: 'scaleX(-1)' } : undefined },
    svg('path', { d: 'M7 4 L3 8 L7 12', fill: 'none', stroke: 'currentColor', 'stroke-width': 2, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }),
    svg('path', { d: 'M3.5 8 H12 a4.5 4.5 0 0 1 0 9 H8', fill: 'none', stroke: 'currentColor', 'stroke-width': 2, 'stroke-linecap': 'round' }));
}

// history: the editor's undo history (undo, redo).
export function undoButtons(history) {
  const button = (action, label, title, flip) => el('button', {
    type: 'button', class: ['button', 'icon-button', 'history-button'], 'aria-label': label, title,
    dataset: { history: action }, disabled: true, onclick: () => history[action](),
  }, arrow(flip));
  return el('div', { class: 'history', role: 'group', 'aria-label': 'Edit history' },
    button('undo', 'Undo', `undo the last edit (${UNDO_KEYS})`, false),
    button('redo', 'Redo', `redo what was undone (${REDO_KEYS})`, true));
}
