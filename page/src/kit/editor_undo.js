// The editor's undo: the history of its record, the header's Undo and Redo buttons (curved
// arrows, named by what they do, disabled when there is nothing to undo or redo) and the
// shortcut keys.
import { el, svg } from './dom.js';
import { createUndoHistory, isTextEntry, shortcutOf } from './undo_history.js';

const MAC = typeof navigator === 'object' && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent || '');
const UNDO_KEYS = MAC ? '⌘Z' : 'Ctrl+Z';
const REDO_KEYS = MAC ? '⇧⌘Z or ⌘Y' : 'Ctrl+Shift+Z or Ctrl+Y';

function arrow(flip) {
  return svg('svg', { class: 'undo-icon', viewBox: '0 0 20 20', 'aria-hidden': 'true', style: flip ? { transform: 'scaleX(-1)' } : undefined },
    svg('path', { d: 'M7 4 L3 8 L7 12', fill: 'none', stroke: 'currentColor', 'stroke-width': 2, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }),
    svg('path', { d: 'M3.5 8 H12 a4.5 4.5 0 0 1 0 9 H8', fill: 'none', stroke: 'currentColor', 'stroke-width': 2, 'stroke-linecap': 'round' }));
}

// The record as one step holds it.
function recordText(record) {
  return record ? JSON.stringify({ patch: record.patch, presetName: record.presetName, category: record.category, edited: record.edited }) : '';
}

// record(): the editor record; restored(): after the record was made a stored state again (push it
// and write it as an edit, render); sheet(): where the buttons are. Returns the history with
// buttons(), which makes the two header buttons, and update(), which sets whether they are enabled.
export function createEditorUndo({ record, restored, sheet }) {
  const update = () => {
    for (const button of sheet().querySelectorAll('[data-history]')) {
      button.disabled = !(button.dataset.history === 'undo' ? history.canUndo() : history.canRedo());
    }
  };
  const history = createUndoHistory({
    snapshot: () => recordText(record()),
    restore: (text) => {
      const state = JSON.parse(text);
      Object.assign(record(), { patch: state.patch, presetName: state.presetName, category: state.category, edited: state.edited });
      restored();
    },
    onChange: update,
  });
  addEventListener('keydown', (event) => {
    const action = record() && shortcutOf(event);
    if (!action || isTextEntry(event.target) || document.querySelector('[aria-modal="true"]')) return;
    event.preventDefault();
    if (action === 'undo') history.undo(); else history.redo();
  });
  return Object.assign(history, { update, buttons: () => undoButtons(history) });
}

function undoButtons(history) {
  const button = (action, label, title, flip) => el('button', {
    type: 'button', class: ['button', 'icon-button', 'history-button'], 'aria-label': label, title,
    dataset: { history: action }, disabled: true, onclick: () => history[action](),
  }, arrow(flip));
  return el('div', { class: 'history', role: 'group', 'aria-label': 'Edit history' },
    button('undo', 'Undo', `undo the last edit (${UNDO_KEYS})`, false),
    button('redo', 'Redo', `redo what was undone (${REDO_KEYS})`, true));
}
