// The layout kit: an overlay with one sheet (header, tabs, a body of titled sections on a
// 60-column grid), built from a product's layout description and rebuilt whole on render.
import { definitionOf, isListParameter, valueOf as patchValueOf } from '../model/index.js';
import { el } from './dom.js';
import { closePopover } from './popover.js';
import { makeKnob, knobIsHeld } from './knob.js';
import { listControl, toggleControl } from './controls.js';
import { createNotePlayer } from './note_player.js';
import { keepingFocus } from './focus.js';
import { createEditorUndo } from './editor_undo.js';

export const ROOMY_WIDTH = 1080;
const PRESETS_PAGE = 'presets';

// layout: the product's description (see product/layout.js); host: the host operations.
export function createEditor(layout, host) {
  const overlay = el('div', { class: 'overlay' });
  const sheet = el('div', { class: ['sheet', layout.theme] });
  overlay.append(sheet);
  let record = null;
  let pageKey = null;
  let refreshers = [];
  let lastRoomy = null;
  let monitorListener = null;

  const player = createNotePlayer({
    playNote: (note, velocity) => host.playNote(note, velocity),
    passMs: () => (layout.rhythm.passBeats(record ? record.patch : {}, host.tempo()) * 60000) / (host.tempo() || 120),
  });

  // Undo: restoring a step writes it as an edit does.
  const history = createEditorUndo({
    record: () => record,
    restored: () => {
      host.patchChanged();
      render();
    },
    sheet: () => sheet,
  });

  const isRoomy = () => (sheet.offsetWidth || layout.windowWidth) >= ROOMY_WIDTH;
  const patch = () => record.patch;
  const valueOf = (key) => patchValueOf(record.patch, key);
  const registerRefresh = (fn) => refreshers.push(fn);

  function changed({ redraw = false } = {}) {
    record.edited = true;
    host.patchChanged();
    if (redraw) {
      render();
      return;
    }
    for (const refresh of refreshers) refresh();
  }

  function setValue(key, value, options = {}) {
    const definition = definitionOf(key);
    record.patch[key] = definition && definition.toggle ? Boolean(value) : value;
    changed(options);
  }

  const ctx = {
    get record() { return record; },
    get patch() { return record.patch; },
    get roomy() { return isRoomy(); },
    sheet: () => sheet,
    valueOf, setValue, changed, registerRefresh, host, player,
    render: () => render(),
    control: (key, size) => control(key, size),
    knob: (key, size) => knob(key, size),
    selectPage: (key) => selectPage(key),
  };

  function knob(key, size) {
    const definition = definitionOf(key);
    if (!definition || isListParameter(definition) || definition.toggle) return el('span', { class: 'missing-control' }, `? ${key}`);
    return makeKnob(ctx, definition, size);
  }

  function control(key, size) {
    const definition = definitionOf(key);
    if (!definition) return el('span', { class: 'missing-control' }, `? ${key}`);
    if (definition.toggle) return toggleControl(ctx, definition);
    if (isListParameter(definition)) return listControl(ctx, definition);
    return makeKnob(ctx, definition, size);
  }

  function shownPages() {
    const pages = layout.pages;
    if (!isRoomy() || !layout.desktopMerge) return pages;
    const merged = layout.desktopMerge;
    const first = pages.findIndex((page) => merged.pages.includes(page.key));
    const mergedPage = {
      key: merged.key, label: merged.label,
      sections: pages.filter((page) => merged.pages.includes(page.key)).flatMap((page) => page.sections),
    };
    const rest = pages.filter((page) => !merged.pages.includes(page.key));
    rest.splice(Math.max(0, first), 0, mergedPage);
    return rest;
  }

  function currentPage(pages) {
    if (pageKey === PRESETS_PAGE) return PRESETS_PAGE;
    const merged = layout.desktopMerge;
    if (merged && pages.some((page) => page.key === merged.key) && merged.pages.includes(pageKey)) return merged.key;
    if (merged && !pages.some((page) => page.key === merged.key) && pageKey === merged.key) return merged.pages[0];
    return pages.some((page) => page.key === pageKey) ? pageKey : pages[0].key;
  }

  function selectPage(key) {
    pageKey = key;
    render();
    const body = sheet.querySelector('.body');
    if (body) body.scrollTop = 0;
  }

  function header() {
    const loop = el('input', { type: 'checkbox', onchange: () => player.setLoop(loop.checked) });
    loop.checked = player.loop;
    const transport = el('div', { class: 'transport' },
      player.button({ startLabel: '▶ Play', stopLabel: '❚❚ Pause', className: 'play-button',
        title: 'play the rhythm selected on the Rhythm page; it keeps going when you change the page and stops when you close the window' }),
      el('label', { class: 'loop-box', title: 'on: it repeats until you pause it. off: it plays once as long as ⤓ Write would write it, then stops' },
        loop, el('span', null, 'Loop')));
    const brand = el('div', { class: 'brand' }, layout.icon(), el('span', { class: 'brand-name' }, layout.name.toUpperCase()), transport,
      history.buttons());
    const actions = el('div', { class: 'actions' }, layout.versionButton(), layout.headerActions(ctx),
      layout.headerItems.map((item) => item(ctx)),
      el('button', { type: 'button', class: 'button close-button', hidden: true, title: 'close' }, '✕'));
    return el('header', { class: 'header' }, brand, el('div', { class: 'preset-display' }, layout.presetDisplay(ctx)), actions);
  }

  // The tabs; the arrow keys move between them.
  function tabs(pages, selected) {
    const all = [...pages.map((page) => [page.key, page.label]), [PRESETS_PAGE, 'Presets']];
    const list = el('div', { class: 'tab-list', role: 'tablist', 'aria-label': 'Pages' }, all.map(([key, label]) => el('button', {
      type: 'button', role: 'tab', class: ['tab', key === selected && 'on'], 'aria-selected': String(key === selected),
      dataset: { page: key }, onclick: () => selectPage(key),
    }, label)));
    list.addEventListener('keydown', (event) => {
      const buttons = [...list.children];
      const at = buttons.indexOf(document.activeElement);
      const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
      if (at < 0 || !step) return;
      event.preventDefault();
      buttons[(at + step + buttons.length) % buttons.length].focus();
    });
    return el('nav', { class: 'tabs', 'aria-label': 'Pages' }, list);
  }

  function section(description, roomy) {
    const box = el('section', { class: ['section', description.className], dataset: { section: description.title } },
      el('h3', { class: 'section-title' }, description.title));
    if (roomy) {
      box.style.gridColumn = `span ${description.span || 60}`;
      if (description.rows > 1) box.style.gridRow = `span ${description.rows}`;
    }
    box.append(...[description.build(ctx)].flat().filter(Boolean));
    return box;
  }

  function body(pages, selected, roomy) {
    const container = el('main', { class: ['body', roomy ? 'grid' : 'stack', selected === PRESETS_PAGE && 'presets-body'], dataset: { page: selected } });
    if (selected === PRESETS_PAGE) {
      container.append(layout.presetBrowser(ctx));
      return container;
    }
    const page = pages.find((candidate) => candidate.key === selected);
    for (const description of page.sections) {
      if (description.roomyOnly && !roomy) continue;
      if (description.narrowOnly && roomy) continue;
      container.append(section(description, roomy));
    }
    return container;
  }

  function render() {
    if (!record) return;
    closePopover();
    const oldBody = sheet.querySelector('.body');
    const scroll = oldBody ? oldBody.scrollTop : 0;
    refreshers = [];
    const roomy = isRoomy();
    lastRoomy = roomy;
    const pages = shownPages();
    const selected = currentPage(pages);
    sheet.classList.toggle('roomy', roomy);
    keepingFocus(sheet, () => sheet.replaceChildren(header(), tabs(pages, selected), body(pages, selected, roomy)));
    const newBody = sheet.querySelector('.body');
    if (newBody && scroll) newBody.scrollTop = scroll;
    history.update();
  }

  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      if (record && lastRoomy !== null && isRoomy() !== lastRoomy) render();
    }).observe(sheet);
  }

  function open(newRecord, key) {
    record = newRecord;
    if (!record.patch || typeof record.patch !== 'object') record.patch = {};
    history.reset();
    pageKey = layout.pages.some((page) => page.key === key) ? key : layout.pages[0].key;
    if (layout.onOpen) layout.onOpen(record);
    overlay.classList.add('open');
    if (!overlay.isConnected) document.body.prepend(overlay);
    render();
    monitorListener = (message) => { if (layout.onMonitor) layout.onMonitor(message); };
    host.monitor(record, monitorListener);
  }

  return {
    open, render, changed, setValue, valueOf, control, knob, player,
    overlay: () => overlay,
    sheet: () => sheet,
    record: () => record,
    setRecord: (next) => { record = next; },
    isKnobHeld: knobIsHeld,
    patch,
    history,
  };
}
