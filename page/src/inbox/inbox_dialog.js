// The inbox dialog: the sounds Nimbrel handed over, each entry as a row that sets them as A and B
// or adds them as the next sources.
import { registerTextCallback, sendCommand } from '../bridge/bridge.js';
import { patchChanged } from '../bridge/parameter_sync.js';
import { el } from '../kit/dom.js';
import { showDialog } from '../kit/dialog.js';
import { hooks, pageState } from '../page_state.js';
import { placeSound } from '../sounds/import.js';
import { ageText, entryTime, entryTitle, parseHandoffs, referencesOf, setAsFirstSources } from './inbox_entries.js';

let listener = null;

export function installInboxCallbacks() {
  registerTextCallback('windowHandoffs', (text) => { if (listener) listener(text); });
}

function setAandB(references) {
  const record = pageState.record;
  setAsFirstSources(record.patch, references);
  record.edited = true;
  hooks.render();
  patchChanged();
}

function addAsNext(references) {
  for (const reference of references) {
    if (!placeSound({ ...reference })) break;
  }
}

function entryRow(entry, close, now) {
  const references = referencesOf(entry);
  const act = (action) => () => {
    close();
    action(references);
  };
  return el('div', { class: 'inbox-row', dataset: { entry: entry.id } },
    el('div', { class: 'inbox-text' },
      el('strong', { class: 'inbox-title', title: entryTitle(entry) }, entryTitle(entry)),
      el('span', { class: 'inbox-sounds', title: references.map((reference) => reference.name).join(' → ') },
        `${references.map((reference) => reference.name).join(' → ')} · ${ageText(entryTime(entry), now)}`)),
    el('div', { class: 'inbox-actions' },
      el('button', { type: 'button', class: 'button small primary inbox-set', title: 'these sounds become A and B, the other sources stay',
        onclick: act(setAandB) }, 'Set A and B'),
      el('button', { type: 'button', class: 'button small inbox-add', title: 'these sounds go to the first empty sources, or after the last one',
        onclick: act(addAsNext) }, 'Add as next')));
}

export function openInbox() {
  const list = el('div', { class: 'inbox-list' }, el('p', { class: 'inbox-empty' }, 'Looking…'));
  let close = () => {};
  const shown = showDialog({
    title: '📥 From Nimbrel',
    text: 'What Nimbrel\'s ⧓ → Tolvane sent: its sample and its sequence as audio. Kept for seven days.',
    buttons: ['Close'], primary: -1, wide: true, className: 'inbox-dialog',
    onClose: () => { listener = null; },
    build: ({ close: finish }) => {
      close = () => finish(-1);
      return list;
    },
  });
  listener = (text) => {
    const entries = parseHandoffs(text);
    const now = Date.now();
    list.replaceChildren(...(entries.length
      ? entries.map((entry) => entryRow(entry, close, now))
      : [el('p', { class: 'inbox-empty' }, 'Nothing from Nimbrel yet. In Nimbrel, click ⧓ → Tolvane.')]));
  };
  sendCommand('handofflist');
  return shown;
}
