// Undo and redo of the editor record. A step is what one gesture of the user changed: the edits
// it makes are gathered while a pointer or a key is held, a text field is being typed in, or a
// wheel keeps turning, and become one step when the gesture ends. Changes that come from the host
// are no steps: the present takes them in without a step of its own.

export const UNDO_LIMIT = 200;
const WHEEL_SETTLE_MS = 300;
const TEXT_TYPES = new Set(['', 'text', 'search', 'number', 'email', 'url', 'tel', 'password']);

// True for an element that takes typed text (its own keys, its own undo).
export function isTextEntry(element) {
  if (!element || !element.tagName) return false;
  const tag = element.tagName.toLowerCase();
  if (tag === 'textarea') return true;
  if (tag === 'input') return TEXT_TYPES.has(String(element.getAttribute('type') || '').toLowerCase());
  return Boolean(element.isContentEditable);
}

// The undo shortcut a key press stands for: 'undo', 'redo' or null. Ctrl or Cmd with Z, with
// Shift and Z, or with Y.
export function shortcutOf(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = String(event.key || '').toLowerCase();
  if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !event.shiftKey) return 'redo';
  return null;
}

// snapshot(): the record as a text; restore(text): makes the record that again (and writes it as
// after an edit); onChange(): the step lists or the pending edit changed. events: where the
// gestures are watched (the window). Page thread only.
export function createUndoHistory({ snapshot, restore, onChange = () => {}, events = globalThis, now = () => performance.now() }) {
  let past = [];
  let future = [];
  let present = snapshot();
  let pending = false;
  let restoring = false;
  let settleTimer = 0;
  let wheelUntil = -Infinity;
  let typing = false;
  const pointers = new Set();
  const keys = new Set();

  const changedSincePresent = () => pending && snapshot() !== present;

  // The gathered edits become one step (none when they changed nothing).
  function commit() {
    clearTimeout(settleTimer);
    settleTimer = 0;
    typing = false;
    if (!pending) return;
    pending = false;
    const state = snapshot();
    if (state !== present) {
      past.push(present);
      if (past.length > UNDO_LIMIT) past.shift();
      future = [];
      present = state;
    }
    onChange();
  }

  // Commits unless a gesture is still going on.
  function settle() {
    settleTimer = 0;
    if (!pending || pointers.size || keys.size || typing) return;
    const wait = wheelUntil - now();
    if (wait > 0) {
      settleTimer = setTimeout(settle, wait);
      return;
    }
    commit();
  }
  const settleSoon = () => {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settle, 0);
  };

  function apply(state) {
    restoring = true;
    try {
      restore(state);
    } finally {
      restoring = false;
    }
    onChange();
  }

  // The present goes onto one list, the last state of the other becomes the present.
  function step(from, to) {
    if (!from.length) return false;
    to.push(present);
    present = from.pop();
    apply(present);
    return true;
  }

  const watch = (type, listener) => events.addEventListener(type, listener, { capture: true, passive: true });
  watch('pointerdown', (event) => pointers.add(event.pointerId));
  const pointerEnd = (event) => {
    pointers.delete(event.pointerId);
    settleSoon();
  };
  watch('pointerup', pointerEnd);
  watch('pointercancel', pointerEnd);
  watch('keydown', (event) => { if (!shortcutOf(event)) keys.add(event.code || event.key); });
  watch('keyup', (event) => {
    keys.delete(event.code || event.key);
    settleSoon();
  });
  watch('wheel', () => { wheelUntil = now() + WHEEL_SETTLE_MS; });
  // Typing into a text field lasts until its change (Enter, or leaving it).
  watch('input', (event) => { if (isTextEntry(event.target)) typing = true; });
  const endTyping = () => setTimeout(() => { if (!pointers.size) commit(); }, 0);
  watch('change', endTyping);
  watch('focusout', endTyping);
  watch('blur', () => {
    pointers.clear();
    keys.clear();
    settleSoon();
  });

  return {
    // An edit of the user: it joins the gesture's step.
    touch() {
      if (restoring) return;
      const first = !pending;
      pending = true;
      if (first) onChange();
      settleSoon();
    },
    // A change from the host: the present takes it in, unless the user's gesture is gathering.
    hostChanged() {
      if (!pending) present = snapshot();
    },
    undo() {
      commit();
      return step(past, future);
    },
    redo() {
      commit();
      return step(future, past);
    },
    // A new record: no steps, the present is what it is now.
    reset() {
      clearTimeout(settleTimer);
      past = [];
      future = [];
      pending = false;
      typing = false;
      present = snapshot();
      onChange();
    },
    canUndo: () => past.length > 0 || changedSincePresent(),
    canRedo: () => future.length > 0 && !changedSincePresent(),
    steps: () => ({ undo: past.length, redo: future.length }),
  };
}
