// The built-in sounds the factory presets play: their files travel inside the page as base64
// text in data elements (<script type="application/octet-stream" data-sound="name.wav">), which
// the browser keeps as text without compiling them; they are decoded when first needed.
import { decodeBytes } from '../bridge/codec.js';

// The bytes of a built-in sound file, or null when the page carries no file of that name.
export function builtInSoundBytes(file) {
  if (typeof file !== 'string' || typeof document === 'undefined') return null;
  const holder = [...document.querySelectorAll('script[data-sound]')].find((element) => element.dataset.sound === file);
  return holder ? decodeBytes(holder.textContent.trim()) : null;
}
