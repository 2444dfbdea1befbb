// Canvases drawn at the window's pixels (the device pixel ratio times the page's scale): redrawn
// on size and scale changes, on the next animation frame after creation, and (when asked) on every
// monitor frame.
import { el } from './dom.js';
import { addMonitorDrawing } from '../bridge/monitor.js';
import { addScaleListener, currentZoom } from '../bridge/window_size.js';

addScaleListener(() => {
  for (const canvas of document.querySelectorAll('canvas')) if (canvas.redraw) canvas.redraw();
});

// The size observer redraws a canvas only when its size differs from the one it was last drawn
// at: it reports every canvas once when it is first laid out, right after its first drawing.
const observer = typeof ResizeObserver === 'function'
  ? new ResizeObserver((records) => records.forEach(({ target }) => {
    if (target.redraw && !target.drawnAt(target.clientWidth, target.clientHeight)) target.redraw();
  }))
  : null;

// Canvas pixels per layout pixel.
const pixelRatio = () => (devicePixelRatio || 1) * currentZoom();

// Canvases waiting for their first drawing. They are drawn together in one animation frame:
// every size is read first, so that resizing one canvas does not make the next one's size read
// lay the page out again.
const waiting = new Set();
function drawWaiting() {
  const canvases = [...waiting].filter((canvas) => canvas.isConnected);
  waiting.clear();
  const sizes = canvases.map((canvas) => [canvas.clientWidth, canvas.clientHeight]);
  canvases.forEach((canvas, i) => canvas.paint(...sizes[i]));
}

// draw(context, width, height, canvas) in layout pixels.
export function makeCanvas(className, draw, { monitor = false } = {}) {
  const canvas = el('canvas', { class: className });
  let drawn = null;
  const paint = (width, height) => {
    if (!width || !height) return;
    const ratio = pixelRatio();
    const pixelWidth = Math.round(width * ratio);
    const pixelHeight = Math.round(height * ratio);
    if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
    if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
    drawn = `${width}x${height}@${ratio}`;
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, width, height);
    draw(context, width, height, canvas);
  };
  canvas.paint = paint;
  canvas.redraw = () => paint(canvas.clientWidth, canvas.clientHeight);
  canvas.drawnAt = (width, height) => drawn === `${width}x${height}@${pixelRatio()}`;
  if (observer) observer.observe(canvas);
  if (!waiting.size) requestAnimationFrame(drawWaiting);
  waiting.add(canvas);
  if (monitor) addMonitorDrawing(canvas, canvas.redraw);
  return canvas;
}
