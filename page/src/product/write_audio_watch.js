// Equips every Write audio button of the document once: a click asks the host to write the morph.
import { totalBeats } from '../model/index.js';

export function watchWriteAudioButtons(host, getRecord) {
  document.addEventListener('click', (event) => {
    const button = event.target.closest && event.target.closest('.write-audio');
    if (!button) return;
    const record = getRecord();
    host.writeAudio(record, { stepBeats: totalBeats(record.patch, host.tempo()), steps: 1, note: 60, target: null });
  });
}
