// Equips the Write audio buttons (header and Output section) through the document: a press and
// a move of more than 6 px writes the morph for a drag at once (the system drag starts while the
// button is held); a click without a drag saves it. The click that ends a drag is swallowed.
import { totalBeats } from '../model/index.js';

export const DRAG_DISTANCE = 6;
const BUTTON = '.write-audio';

// setMode(mode) chooses "save" or "drag" for the next write.
export function watchWriteAudioButtons(host, getRecord, setMode = () => {}) {
  let press = null;
  let swallowClick = false;
  const write = (mode) => {
    const record = getRecord();
    setMode(mode);
    host.writeAudio(record, { stepBeats: totalBeats(record.patch, host.tempo()), steps: 1, note: 60, target: null });
  };
  const buttonOf = (event) => (event.target && event.target.closest ? event.target.closest(BUTTON) : null);

  document.addEventListener('pointerdown', (event) => {
    swallowClick = false;
    press = event.button === 0 && buttonOf(event) ? { x: event.clientX, y: event.clientY } : null;
  }, true);
  document.addEventListener('pointermove', (event) => {
    if (!press || Math.hypot(event.clientX - press.x, event.clientY - press.y) <= DRAG_DISTANCE) return;
    press = null;
    swallowClick = true;
    write('drag');
  }, true);
  document.addEventListener('pointerup', () => { press = null; }, true);
  document.addEventListener('click', (event) => {
    if (!buttonOf(event)) return;
    if (swallowClick) {
      swallowClick = false;
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    write('save');
  });
}
