// Work that can wait for the editor's first picture (loading the built-in sounds, asking for the
// version list) starts in a task after the first frame, not between the page's start-up and its
// first drawing. Without a hold (the page's parts on their own, in tests) it starts at once.
let held = null;

// Start-up only: holds waiting work until the frame after this call has been drawn.
export function holdUntilFirstFrame() {
  if (held || typeof requestAnimationFrame !== 'function' || typeof MessageChannel !== 'function') return;
  held = new Promise((release) => {
    requestAnimationFrame(() => {
      // A task queued in the frame runs after the frame's drawings and paint.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => release();
      channel.port2.postMessage(null);
    });
  });
}

// Main thread: resolves once the first frame is out (at once when nothing holds).
export function afterFirstFrame() {
  return held || Promise.resolve();
}
