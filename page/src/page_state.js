// Page-wide state shared by the bridge client and the editor, and the hooks that later parts
// of the page (sound cache, presets) fill in.

export const SLOT_COUNT = 8;

export const pageState = {
  // The current editor record: {patch, presetName, category, edited}.
  record: { patch: {}, presetName: '', category: '', edited: false },
  // The sound id in each native source slot as far as the page knows.
  slotMirror: new Array(SLOT_COUNT).fill(''),
  bridgeLive: false,
  // The base64 "patch" text the page last sent or accepted.
  lastPatchText: '',
};

export const hooks = {
  // Rebuilds the whole editor.
  render: () => {},
  // True while a knob is held down (a re-render then waits).
  isKnobHeld: () => false,
  notify: (text) => console.info(text),
  // Resolves to the audio of a source's sound, or to nothing when it is not to be had.
  loadSound: async (sample) => (sample && sample.id ? { placeholder: true } : null),
  // Brings the native slots in line with the sources (given the loaded buffers).
  slotSync: (sources, buffers) => {},
  // Called when the bridge becomes live at windowStart.
  windowStarted: [],
  // After every edit of the user and every preset load (one step of undo gathers them).
  edited: () => {},
  // After the host changed the record (a parameter, a stored patch): no step of undo.
  hostEdited: () => {},
};
