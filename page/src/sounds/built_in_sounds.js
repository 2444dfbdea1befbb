// The built-in sounds the factory presets play: their files travel inside the page as base64
// text in data elements (<script type="application/octet-stream" data-sound="name.wav">), which
// the browser keeps as text without compiling them; the sound worker decodes them when first
// needed.

// The base64 text of a built-in sound file, or null when the page carries no file of that name.
export function builtInSoundText(file) {
  if (typeof file !== 'string' || typeof document === 'undefined') return null;
  const holder = [...document.querySelectorAll('script[data-sound]')].find((element) => element.dataset.sound === file);
  return holder ? holder.textContent.trim() : null;
}
