// The Presets page: the category column, the search field and the grid of preset cards (a click
// loads, a drag writes the preset as audio, a user preset's ✕ deletes it).
import { el } from '../kit/dom.js';
import { loadPreset, patchToLoad } from './load_preset.js';
import { deleteUserPreset } from './preset_actions.js';
import { CATEGORIES, FACTORY_PRESETS, MINE, MINE_LABEL, readUserPresets } from './preset_lists.js';
import { presetPicture } from './preset_picture.js';

export const DRAG_DISTANCE = 6;

// Lives as long as the page; the category starts as the record's at the first showing.
const browserState = { category: null, search: '' };

// The presets the grid shows for a category and a search text.
export function shownPresets(category, search, factory, mine) {
  const needle = String(search || '').trim().toLowerCase();
  if (needle) {
    return [...factory, ...mine].filter((preset) => `${preset.name} ${preset.tag ?? ''}`.toLowerCase().includes(needle));
  }
  if (category === MINE) return mine;
  return factory.filter((preset) => preset.category === category);
}

// Press, drag past 6 px: onDrag once; the click that ends a drag is swallowed.
export function watchDrag(element, onDrag) {
  let press = null;
  let dragged = false;
  element.addEventListener('pointerdown', (event) => {
    dragged = false;
    press = event.button === 0 ? { x: event.clientX, y: event.clientY } : null;
  });
  element.addEventListener('pointermove', (event) => {
    if (!press || Math.hypot(event.clientX - press.x, event.clientY - press.y) <= DRAG_DISTANCE) return;
    press = null;
    dragged = true;
    onDrag();
  });
  element.addEventListener('pointerup', () => { press = null; });
  element.addEventListener('click', (event) => {
    if (!dragged) return;
    dragged = false;
    event.stopImmediatePropagation();
    event.preventDefault();
  }, true);
}

function presetCard(ctx, preset, own) {
  const current = preset.name === ctx.record.presetName;
  // The name is the card's button for the keyboard; a click anywhere on the card loads it.
  const card = el('div', { class: ['preset-card', current && 'current', own && 'own'],
    title: `${preset.name}: click to load, drag into a clip slot to write it as audio`,
    onclick: () => loadPreset(ctx.host, preset) },
  el('div', { class: 'preset-card-head' },
    el('button', { type: 'button', class: 'preset-card-name', 'aria-current': current ? 'true' : undefined }, preset.name),
    own && el('button', { type: 'button', class: 'preset-delete', title: 'delete this preset', 'aria-label': `Delete the preset ${preset.name}`,
      onpointerdown: (event) => event.stopPropagation(),
      onclick: (event) => { event.stopPropagation(); deleteUserPreset(ctx, preset.name); } }, '✕')),
  el('div', { class: 'preset-strip' }, presetPicture(preset.patch)),
  preset.tag ? el('span', { class: 'preset-tag' }, preset.tag) : null);
  watchDrag(card, () => ctx.host.dragPreset(ctx.record, preset, patchToLoad(ctx.record.patch, preset)));
  return card;
}

export function presetBrowser(ctx) {
  if (browserState.category === null) browserState.category = ctx.record.category || CATEGORIES[0][0];
  const mine = readUserPresets();
  const searching = () => browserState.search.trim() !== '';

  const column = el('nav', { class: 'preset-categories' });
  const grid = el('div', { class: 'preset-grid' });
  const fillColumn = () => {
    const entries = [...(mine.length ? [[MINE, MINE_LABEL]] : []), ...CATEGORIES];
    column.replaceChildren(...entries.map(([key, label]) => {
      const selected = key === browserState.category;
      return el('button', { type: 'button', dataset: { category: key },
        class: ['preset-category', selected && (searching() ? 'outlined' : 'on')],
        onclick: () => {
          browserState.category = key;
          browserState.search = '';
          ctx.render();
        } }, label);
    }));
  };
  const fillGrid = () => {
    const shown = shownPresets(browserState.category, browserState.search, FACTORY_PRESETS, mine);
    if (!shown.length) {
      grid.replaceChildren(el('p', { class: 'preset-none' }, searching() ? 'No preset with that name.' : 'No presets here yet.'));
      return;
    }
    grid.replaceChildren(...shown.map((preset) => presetCard(ctx, preset, mine.includes(preset))));
  };
  const search = el('input', { type: 'search', class: 'preset-search', placeholder: 'Search presets', spellcheck: 'false',
    oninput: () => {
      browserState.search = search.value;
      fillColumn();
      fillGrid();
    } });
  search.value = browserState.search;
  fillColumn();
  fillGrid();
  return el('div', { class: 'preset-browser' }, column, el('div', { class: 'preset-main' }, search, grid));
}
