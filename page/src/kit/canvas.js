// Canvases drawn at the window's pixels (the device pixel ratio times the page's scale): redrawn
// on size and scale changes, on the next animation frame after creation, and (when asked) on every
// monitor frame.
import { el } from './dom.js';
import { addMonitorDrawing } from '../bridge/monitor.js';
import { addScaleListener, currentZoom } from '../bridge/window_size.js';

addScaleListener(() => {
  for (const canvas of document.querySelectorAll('canvas')) if (canvas.redraw) canvas.redraw();
});

const observer = typeof ResizeObserver === 'function'
  ? new ResizeObserver((records) => records.forEach((record) => record.target.redraw && record.target.redraw()))
  : null;

// draw(context, width, height, canvas) in layout pixels.
export function makeCanvas(className, draw, { monitor = false } = {}) {
  const canvas = el('canvas', { class: className });
  const redraw = () => {
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    if (!width || !height) return;
    const ratio = (devicePixelRatio || 1) * currentZoom();
    const pixelWidth = Math.round(width * ratio);
    const pixelHeight = Math.round(height * ratio);
    if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
    if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, width, height);
    draw(context, width, height, canvas);
  };
  canvas.redraw = redraw;
  if (observer) observer.observe(canvas);
  requestAnimationFrame(redraw);
  if (monitor) addMonitorDrawing(canvas, redraw);
  return canvas;
}
