// Fan-out of windowMonitor messages: the editor's drawings run at most once per animation frame
// with the newest message; an open record dialog gets every message.

const drawings = [];
let dialogListener = null;
let latest = null;
let frameRequested = false;

// Registers a drawing that runs with each monitor frame while its element is in the document.
export function addMonitorDrawing(element, draw) {
  drawings.push({ element, draw });
}

export function setDialogMonitorListener(listener) {
  dialogListener = listener;
}

export function latestMonitor() {
  return latest;
}

// The sounding voices of a monitor message, oldest note first, each {position, amount, segment}:
// its voice list, or for a monitor without one its single position while it plays.
export function soundingVoices(message) {
  if (!message || !message.playing) return [];
  if (Array.isArray(message.voices)) {
    return message.voices.filter((voice) => voice && Number(voice.position) >= 0);
  }
  return Number(message.position) >= 0 ? [message] : [];
}

function runFrame() {
  frameRequested = false;
  for (let i = 0; i < drawings.length; ) {
    const { element, draw } = drawings[i];
    if (!element.isConnected) {
      drawings.splice(i, 1);
      continue;
    }
    try {
      draw(latest);
    } catch (error) {
      console.warn('Tolvane: a monitor drawing failed', error);
    }
    ++i;
  }
}

// Takes one decoded windowMonitor text; throws on malformed JSON so that callback alone fails.
export function incomingMonitor(text) {
  const message = JSON.parse(text);
  if (message === null || typeof message !== 'object') throw new Error('not a monitor message');
  latest = message;
  if (dialogListener) dialogListener(message);
  if (!frameRequested) {
    frameRequested = true;
    requestAnimationFrame(runFrame);
  }
}
