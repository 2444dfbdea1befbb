// The Sources section: one card per source (head, waveform, times, Loop, Gain, Pitch, Browse,
// Record, file drops) and the add button.
import { normalisePatch, defaultSource, MAX_SOURCES, MIN_SOURCES } from '../model/index.js';
import { el } from '../kit/dom.js';
import { slider, plainSelect, switchControl } from '../kit/controls.js';
import { soundNow } from '../sounds/sample_cache.js';
import { dragCarriesFiles, firstAudioFile, withSound } from '../sounds/import.js';
import { SOURCE_COLOURS, SOURCE_LETTERS } from './product.js';
import { selectedTransition, selectTransition } from './selection.js';
import { regionHandle, waveformCanvas } from './waveform.js';
import { drawnLabel } from './glyphs.js';

const PITCH_OPTIONS = Array.from({ length: 49 }, (_, i) => {
  const value = i - 24;
  return [value, `Pitch ${value > 0 ? '+' : ''}${value} st`];
});

export const gainText = (value) => `${value > 0 ? '+' : ''}${Number(value).toFixed(1)} dB`;

// Source k takes a sound ({id, name}) with its region reset.
export function assignSound(ctx, k, reference) {
  const { sources } = normalisePatch(ctx.patch);
  if (!reference || k >= sources.length) return;
  sources[k] = withSound(sources[k], reference);
  ctx.changed({ redraw: true });
}

function removeSource(ctx, k) {
  const { sources, transitions } = normalisePatch(ctx.patch);
  if (sources.length <= MIN_SOURCES) return;
  sources.splice(k, 1);
  transitions.splice(Math.min(k, transitions.length - 1), 1);
  const last = transitions.length - 1;
  if (selectedTransition(Infinity) > last) selectTransition(last);
  normalisePatch(ctx.patch);
  ctx.changed({ redraw: true });
}

function timesText(source, buffer) {
  const duration = buffer ? buffer.length / buffer.sampleRate : 0;
  const start = (Number(source.start) || 0) * duration;
  const end = (source.end === undefined ? 1 : Number(source.end)) * duration;
  return [`Start ${start.toFixed(1)} s`, `End ${end.toFixed(1)} s`];
}

function dropTarget(ctx, card, k) {
  const isFileDrag = (event) => dragCarriesFiles(event.dataTransfer);
  const over = (event) => {
    if (!isFileDrag(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    card.classList.add('drop-target');
  };
  card.addEventListener('dragenter', over);
  card.addEventListener('dragover', over);
  card.addEventListener('dragleave', (event) => {
    if (!card.contains(event.relatedTarget)) card.classList.remove('drop-target');
  });
  card.addEventListener('drop', async (event) => {
    if (!isFileDrag(event)) return;
    event.preventDefault();
    event.stopPropagation();
    card.classList.remove('drop-target');
    const file = firstAudioFile(event.dataTransfer);
    if (!file) {
      ctx.host.notify('Drop an audio file (WAV, MP3, OGG, FLAC, AIFF)');
      return;
    }
    const reference = await ctx.host.storeSampleFile(file);
    if (reference) assignSound(ctx, k, reference);
  });
}

function sourceCard(ctx, source, k, count) {
  const colour = SOURCE_COLOURS[k];
  const letter = SOURCE_LETTERS[k];
  const hasSound = Boolean(source.sample && source.sample.id);
  const name = hasSound ? source.sample.name || 'Sound' : null;
  const [startText, endText] = timesText(source, soundNow(source.sample));
  const start = el('span', { class: 'time-start' }, startText);
  const end = el('span', { class: 'time-end' }, endText);
  const handles = [];
  const updateTimes = () => {
    const [a, b] = timesText(source, soundNow(source.sample));
    start.textContent = a;
    end.textContent = b;
    handles.forEach((describe) => describe());
  };
  const assign = (reference) => assignSound(ctx, k, reference);

  const head = el('div', { class: 'card-head', title: name ?? 'no sound yet' },
    el('span', { class: 'dot' }),
    el('span', { class: 'card-name' }, `${letter} · ${name ?? 'Empty'}`),
    count > 2 && el('button', { type: 'button', class: 'card-remove', title: `remove source ${letter}`, 'aria-label': `Remove source ${letter}`,
      onclick: () => removeSource(ctx, k) }, '×'));

  const controls = el('div', { class: 'card-controls' },
    el('div', { class: 'card-row' },
      switchControl({ label: 'Loop', on: source.loop !== false, colour, name: `Loop of source ${letter}`,
        title: 'on: the sound repeats between Start and End · off: it plays once, then stays silent',
        onToggle: (on) => { source.loop = on; ctx.changed({ redraw: true }); } }),
      plainSelect(PITCH_OPTIONS, Math.round(Number(source.pitch) || 0),
        (value) => { source.pitch = value; ctx.changed({ redraw: false }); },
        { title: 'pitch of this sound in semitones', className: 'pitch-select', label: `Pitch of source ${letter}` })),
    slider({ label: 'Gain', name: `Gain of source ${letter}`, min: -24, max: 12, step: 0.5, value: Number(source.gain) || 0, text: gainText,
      className: 'gain-slider', onInput: (value) => { source.gain = value; ctx.changed({ redraw: false }); } }));

  const buttons = el('div', { class: 'card-buttons' },
    el('button', { type: 'button', class: 'button small browse-button', 'aria-label': `Browse for source ${letter}`,
      title: 'pick a sound from the Sample Library (or import one there)',
      onclick: () => ctx.host.pickSample(assign) }, 'Browse'),
    el('button', { type: 'button', class: 'button small record-button', 'aria-label': `Record for source ${letter}`,
      title: 'record with the microphone: it counts in, stop ends the take',
      onclick: () => ctx.host.recordSample(ctx.record, assign) }, drawnLabel('🎙 Record')));

  const waveform = waveformCanvas({ source, colour, letter, onRegion: updateTimes, onRelease: () => ctx.changed({ redraw: false }) });
  const moved = () => {
    updateTimes();
    ctx.changed({ redraw: false });
  };
  handles.push(regionHandle(start, { source, handle: 'start', letter, canvas: waveform, onMove: moved }),
    regionHandle(end, { source, handle: 'end', letter, canvas: waveform, onMove: moved }));
  const card = el('div', { class: 'source-card', dataset: { source: letter }, style: { '--source': colour } },
    head,
    waveform,
    el('div', { class: 'card-times' }, start, end),
    controls,
    buttons);
  dropTarget(ctx, card, k);
  return card;
}

export function sourcesSection(ctx) {
  const { sources } = normalisePatch(ctx.patch);
  const row = el('div', { class: 'source-row' }, sources.map((source, k) => sourceCard(ctx, source, k, sources.length)));
  if (sources.length < MAX_SOURCES) {
    row.append(el('button', { type: 'button', class: 'add-source', 'aria-label': 'Add a source',
      title: 'add a sound: the morph goes on to it after the last one',
      onclick: () => {
        ctx.patch.sources.push(defaultSource());
        normalisePatch(ctx.patch);
        ctx.changed({ redraw: true });
      } }, el('span', { class: 'plus' }, drawnLabel('+')), el('span', null, 'Source')));
  }
  return row;
}
