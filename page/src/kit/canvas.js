// Canvases drawn at the window's pixels (the device pixel ratio times the page's scale): redrawn
// on size and scale changes and on the next animation frame after creation. A canvas may carry a
// mark that follows the monitor frames (a play line): only the mark's old and new places are
// drawn again, from a copy of the picture under it, because the web view repaints what a drawing
// touches and a whole picture 30 times a second costs a good share of a core. A mark may be
// several (one per sounding voice): each is put back and drawn the same way.
import { el } from './dom.js';
import { addMonitorDrawing, latestMonitor } from '../bridge/monitor.js';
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

// The rectangle (canvas pixels, whole, inside the canvas) that covers a mark's rectangle given in
// layout pixels, with a pixel to spare for anti-aliasing; null for none or an empty one.
export function markPixels(rect, ratio, pixelWidth, pixelHeight) {
  if (!rect || !(rect.width > 0) || !(rect.height > 0)) return null;
  const x0 = Math.max(0, Math.floor(rect.x * ratio) - 1);
  const y0 = Math.max(0, Math.floor(rect.y * ratio) - 1);
  const x1 = Math.min(pixelWidth, Math.ceil((rect.x + rect.width) * ratio) + 1);
  const y1 = Math.min(pixelHeight, Math.ceil((rect.y + rect.height) * ratio) + 1);
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

// draw(context, width, height, canvas) in layout pixels. mark(context, width, height, message)
// draws the moving marks for a monitor message and returns the rectangle it drew in (layout
// pixels), a list of them, or null when it drew nothing.
export function makeCanvas(className, draw, { mark = null } = {}) {
  const canvas = el('canvas', { class: className });
  let drawn = null;
  let under = null;      // the picture without its mark, copied when a mark is first drawn on it
  let underStale = true;
  let marked = [];       // where the marks are now (canvas pixels)
  let size = null;       // [width, height, ratio] of the last drawing
  // Marks show only while a note plays.
  const drawMark = (context, message) => {
    if (!message || !message.playing) return;
    if (underStale) {
      under = under || document.createElement('canvas');
      if (under.width !== canvas.width) under.width = canvas.width;
      if (under.height !== canvas.height) under.height = canvas.height;
      const copy = under.getContext('2d');
      copy.clearRect(0, 0, under.width, under.height);
      copy.drawImage(canvas, 0, 0);
      underStale = false;
    }
    const [width, height, ratio] = size;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    marked = [mark(context, width, height, message)].flat()
      .map((rect) => markPixels(rect, ratio, canvas.width, canvas.height)).filter(Boolean);
  };
  const moveMark = (message) => {
    if (!size) return;
    const context = canvas.getContext('2d');
    if (marked.length) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      for (const { x, y, width, height } of marked) {
        context.clearRect(x, y, width, height);
        context.drawImage(under, x, y, width, height, x, y, width, height);
      }
      marked = [];
    }
    drawMark(context, message);
  };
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
    size = [width, height, ratio];
    if (mark) {
      underStale = true;
      marked = [];
      drawMark(context, latestMonitor());
    }
  };
  canvas.paint = paint;
  canvas.redraw = () => paint(canvas.clientWidth, canvas.clientHeight);
  canvas.drawnAt = (width, height) => drawn === `${width}x${height}@${pixelRatio()}`;
  if (observer) observer.observe(canvas);
  if (!waiting.size) requestAnimationFrame(drawWaiting);
  waiting.add(canvas);
  if (mark) addMonitorDrawing(canvas, moveMark);
  return canvas;
}
