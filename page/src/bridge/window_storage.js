// The page's key/value store, kept by the native side in its storage file. Every write and
// removal is sent at once; windowStorage fills the map when the editor greets the native side.
import { decodeText, encodeText } from './codec.js';
import { sendCommand } from './bridge.js';

const entries = new Map();

export const windowStorage = {
  getItem(key) {
    const value = entries.get(String(key));
    return value === undefined ? null : value;
  },
  setItem(key, value) {
    const text = String(value);
    entries.set(String(key), text);
    sendCommand(`store ${key}|${encodeText(text)}`);
  },
  removeItem(key) {
    entries.delete(String(key));
    sendCommand(`store ${key}|`);
  },
  clear() {
    entries.clear();
  },
  key(index) {
    return Array.from(entries.keys())[index] ?? null;
  },
  get length() {
    return entries.size;
  },
};

// Makes window.localStorage this store, so every part of the page stores through the native side.
export function replaceLocalStorage() {
  try {
    Object.defineProperty(globalThis, 'localStorage', { value: windowStorage, configurable: true, writable: false });
  } catch (error) {
    console.warn('Tolvane: local storage could not be replaced', error);
  }
}

// Reads the decoded windowStorage text: lines of key, tab, base64 value. Entries not named stay.
export function loadWindowStorage(text) {
  for (const line of String(text).split('\n')) {
    const tab = line.indexOf('\t');
    if (tab <= 0) continue;
    try {
      entries.set(line.slice(0, tab), decodeText(line.slice(tab + 1)));
    } catch (error) {
      console.warn(`Tolvane: the stored value of "${line.slice(0, tab)}" could not be read`);
    }
  }
}
