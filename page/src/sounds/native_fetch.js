// Fetching a sound's samples from the native side: one fetch at a time, because the parts carry
// no transfer number; a part belongs to the fetch whose head came last.
import { hasBridge, registerCallback, registerTextCallback, sendCommand } from '../bridge/bridge.js';
import { decodeBytes, decodeText } from '../bridge/codec.js';
import { SampleBuffer } from './sample_buffer.js';

const NOT_THERE = 'the plugin does not have this sound';

const pending = new Map();
let receiving = null;
let chain = Promise.resolve();

// Resolves to a SampleBuffer, or rejects when the native side does not have the sound.
export function fetchFromNative(id) {
  return new Promise((resolve, reject) => {
    chain = chain.then(() => new Promise((next) => {
      const entry = {
        head: null,
        parts: [],
        resolve: (buffer) => { resolve(buffer); next(); },
        reject: (error) => { reject(error); next(); },
      };
      if (!hasBridge('postMessage')) {
        entry.reject(new Error(NOT_THERE));
        return;
      }
      pending.set(id, entry);
      sendCommand(`samplefetch ${id}`);
    }));
  });
}

// id|rate|channels|frames|base64 name (the id may itself hold bars, so fields are read from the end).
function sampleHead(text) {
  const fields = text.split('|');
  if (fields.length < 5) return;
  const [rate, channels, frames, name] = fields.slice(-4);
  const entry = pending.get(fields.slice(0, -4).join('|'));
  receiving = entry || null;
  if (!entry) return;
  let shownName = '';
  try { shownName = decodeText(name); } catch (error) { shownName = ''; }
  entry.head = {
    rate: Number(rate),
    channels: Math.max(1, Math.min(2, Math.floor(Number(channels)) || 1)),
    frames: Math.max(0, Math.floor(Number(frames)) || 0),
    name: shownName,
  };
}

function samplePart(value) {
  if (receiving) receiving.parts.push(decodeBytes(value));
}

function joinParts(parts) {
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const bytes = new Uint8Array(total - (total % 4));
  let at = 0;
  for (const part of parts) {
    const room = bytes.length - at;
    if (room <= 0) break;
    bytes.set(part.length > room ? part.subarray(0, room) : part, at);
    at += part.length;
  }
  return new Float32Array(bytes.buffer);
}

export function bufferFromParts(head, parts) {
  const floats = joinParts(parts);
  const frames = head.frames;
  const buffer = SampleBuffer.empty(head.rate > 0 ? head.rate : 48000, head.channels, Math.max(1, frames));
  for (let c = 0; c < head.channels; ++c) {
    const from = Math.min(floats.length, c * frames);
    const to = Math.min(floats.length, (c + 1) * frames);
    buffer.getChannelData(c).set(floats.subarray(from, to));
  }
  return buffer;
}

function sampleDone(text) {
  const bar = text.lastIndexOf('|');
  const id = bar < 0 ? text : text.slice(0, bar);
  const status = bar < 0 ? '' : text.slice(bar + 1);
  const entry = pending.get(id);
  if (!entry) return;
  pending.delete(id);
  if (receiving === entry) receiving = null;
  if (status !== 'ok' || !entry.head) {
    entry.reject(new Error(NOT_THERE));
    return;
  }
  entry.resolve(bufferFromParts(entry.head, entry.parts));
}

export function registerFetchCallbacks() {
  registerTextCallback('windowSampleHead', sampleHead);
  registerCallback('windowSamplePart', samplePart);
  registerTextCallback('windowSampleDone', sampleDone);
}
