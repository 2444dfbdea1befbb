// Sending sounds to the native side in runs of 196608 frames, and the slot sync that makes the
// native source slots hold exactly the sounds of the sources.
import { sendCommand } from '../bridge/bridge.js';
import { encodeBytes, encodeText } from '../bridge/codec.js';
import { pageState, SLOT_COUNT } from '../page_state.js';

// 786432 bytes of floats: exactly 1 MiB of base64 text a message.
export const CHUNK_FRAMES = 196608;

// slot: 0 … 7, or null for the native preset sound store. All messages go out in this one task.
export function sendToNative(slot, id, name, buffer) {
  const channels = Math.min(2, buffer.numberOfChannels);
  const frames = buffer.length;
  const fields = [id, String(buffer.sampleRate), channels, frames, encodeText(name || 'Sound')].join('|');
  sendCommand(slot === null || slot === undefined ? `presetsamplebegin ${fields}` : `samplebegin ${slot}|${fields}`);
  for (let c = 0; c < channels; ++c) {
    const data = buffer.getChannelData(c);
    for (let from = 0; from < frames; from += CHUNK_FRAMES) {
      sendCommand(`samplepart ${encodeBytes(data.subarray(from, Math.min(frames, from + CHUNK_FRAMES)))}`);
    }
  }
  sendCommand('sampleend');
}

// sources: the normalised sources; buffers: the loaded buffer of each (null when not loaded).
// The slot mirror follows at once, without waiting for any answer.
export function slotSync(sources, buffers) {
  const mirror = pageState.slotMirror;
  for (let slot = 0; slot < SLOT_COUNT; ++slot) {
    const source = sources[slot];
    const buffer = buffers[slot];
    const wanted = source && source.sample && source.sample.id && buffer ? String(source.sample.id) : '';
    if (wanted === mirror[slot]) continue;
    if (!wanted) sendCommand(`sourceclear ${slot}`);
    else if (mirror.some((id, other) => other !== slot && id === wanted)) sendCommand(`sourceuse ${slot} ${wanted}`);
    else sendToNative(slot, wanted, source.sample.name, buffer);
    mirror[slot] = wanted;
  }
}
