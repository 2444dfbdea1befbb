// The note player behind Play and Preview: one note 60 for the whole morph, looping until stopped
// or, with Loop off, stopping at the end of the pass.
import { el } from './dom.js';

const NOTE = 60;
const VELOCITY = 0.9;
const END_EARLY_MS = 30;

export function createNotePlayer({ playNote, passMs }) {
  let playing = null;
  let endTimer = 0;
  let loop = true;
  const buttons = new Set();

  // The name leaves out the glyph before the first space ("▶ Play" is "Play").
  const label = (button) => {
    const text = playing ? button.stopLabel : button.startLabel;
    button.textContent = text;
    button.setAttribute('aria-label', text.slice(text.indexOf(' ') + 1));
    button.classList.toggle('on', Boolean(playing));
  };
  // Buttons no longer in the document are dropped (a render has replaced them).
  const relabel = () => {
    for (const button of buttons) {
      if (button.isConnected) label(button);
      else buttons.delete(button);
    }
  };

  const scheduleEnd = () => {
    clearTimeout(endTimer);
    endTimer = 0;
    if (!playing || loop) return;
    const pass = passMs();
    const elapsed = performance.now() - playing.start;
    const wait = Math.max(0, pass - (pass > 0 ? elapsed % pass : 0) - END_EARLY_MS);
    endTimer = setTimeout(stop, wait);
  };

  function start() {
    if (playing) return;
    playing = { note: NOTE, start: performance.now() };
    playNote(NOTE, VELOCITY);
    relabel();
    scheduleEnd();
  }

  function stop() {
    clearTimeout(endTimer);
    endTimer = 0;
    if (!playing) return;
    playing = null;
    playNote(NOTE, 0);
    relabel();
  }

  // A button that starts when stopped and stops when playing.
  function button({ startLabel, stopLabel, title, className }) {
    const element = el('button', { type: 'button', class: ['button', 'player-button', className], title, dataset: { focus: className },
      onclick: () => (playing ? stop() : start()) });
    element.startLabel = startLabel;
    element.stopLabel = stopLabel;
    buttons.add(element);
    label(element);
    return element;
  }

  return {
    start,
    stop,
    button,
    isPlaying: () => Boolean(playing),
    get loop() { return loop; },
    setLoop(on) {
      loop = Boolean(on);
      scheduleEnd();
    },
  };
}
