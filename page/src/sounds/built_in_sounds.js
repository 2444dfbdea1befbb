// The built-in sounds the factory presets play: their files travel inside the page as base64.
/* global __BUILT_IN_SOUNDS__ */
import { decodeBytes } from '../bridge/codec.js';

const FILES = typeof __BUILT_IN_SOUNDS__ === 'object' && __BUILT_IN_SOUNDS__ ? __BUILT_IN_SOUNDS__ : {};

// The bytes of a built-in sound file, or null when the page carries no file of that name.
export function builtInSoundBytes(file) {
  if (typeof file !== 'string' || !Object.prototype.hasOwnProperty.call(FILES, file)) return null;
  return decodeBytes(FILES[file]);
}
