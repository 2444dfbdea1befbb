// A source card's waveform: cached peaks, the played region and its two handles. For the
// keyboard the handles are the Start and End texts under it, sliders in the sound's seconds.
import { makeCanvas } from '../kit/canvas.js';
import { sliderKey, steppedValue } from '../kit/keys.js';
import { soundNow } from '../sounds/sample_cache.js';
import { layoutPoint, clamp } from './pointer.js';

const IVORY = '#f4ead8';
const MUTED = '#a99bb8';
const PEAK_LISTS_PER_BUFFER = 40;
const LOADING_RETRY_MS = 300;
const MIN_REGION = 0.01;

const peakCache = new WeakMap();

// Peaks of frames a … b in columns, reading every fourth frame; cached per buffer.
export function peaksOf(buffer, columns, a = 0, b = buffer.length) {
  let lists = peakCache.get(buffer);
  if (!lists) peakCache.set(buffer, (lists = new Map()));
  const key = `${columns}:${a}:${b}`;
  const cached = lists.get(key);
  if (cached) return cached;
  if (lists.size >= PEAK_LISTS_PER_BUFFER) lists.clear();
  const left = buffer.getChannelData(0);
  const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : null;
  const step = Math.max(1, (b - a) / columns);
  const peaks = new Float32Array(columns);
  for (let k = 0; k < columns; ++k) {
    const from = Math.floor(a + k * step);
    const to = Math.min(b, Math.floor(a + (k + 1) * step));
    let peak = 0;
    for (let i = from; i < to; i += 4) {
      const l = Math.abs(left[i]);
      if (l > peak) peak = l;
      if (right) {
        const r = Math.abs(right[i]);
        if (r > peak) peak = r;
      }
    }
    peaks[k] = Math.min(1, peak);
  }
  lists.set(key, peaks);
  return peaks;
}

function drawBars(context, peaks, width, height) {
  const column = width / peaks.length;
  const middle = height / 2;
  for (let k = 0; k < peaks.length; ++k) {
    const half = Math.max(1, (peaks[k] * (height - 8)) / 2);
    context.fillRect(k * column, middle - half, Math.max(1, column - 0.3), half * 2);
  }
}

function drawMarker(context, x, width, height) {
  const left = clamp(x - 1, 0, Math.max(0, width - 2));
  const tip = clamp(left + 1, 5, Math.max(5, width - 5));
  context.fillStyle = IVORY;
  context.fillRect(left, 0, 2, height);
  context.beginPath();
  context.moveTo(tip - 5, 0);
  context.lineTo(tip + 5, 0);
  context.lineTo(tip, 7);
  context.closePath();
  context.fill();
}

function drawWaveform(context, width, height, source, colour, buffer) {
  context.fillStyle = 'rgba(0, 0, 0, .25)';
  context.fillRect(0, 0, width, height);
  if (!buffer) {
    context.fillStyle = MUTED;
    context.font = '11px system-ui, sans-serif';
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    const text = source.sample && source.sample.id ? 'Loading …' : 'Drop a sound, Browse or Record';
    // a narrow card takes the words on two lines
    if (context.measureText(text).width <= width - 8) context.fillText(text, width / 2, height / 2);
    else ['Drop a sound,', 'Browse or Record'].forEach((line, i) => context.fillText(line, width / 2, height / 2 + (i - 0.5) * 14));
    return;
  }
  const peaks = peaksOf(buffer, Math.max(1, Math.floor(width / 2)));
  const start = clamp(Number(source.start) || 0, 0, 1);
  const end = clamp(source.end === undefined ? 1 : Number(source.end), 0, 1);
  context.fillStyle = colour;
  context.globalAlpha = 0.28;
  drawBars(context, peaks, width, height);
  context.globalAlpha = 1;
  context.save();
  context.beginPath();
  context.rect(start * width, 0, Math.max(0, (end - start) * width), height);
  context.clip();
  drawBars(context, peaks, width, height);
  context.restore();
  drawMarker(context, start * width, width, height);
  drawMarker(context, end * width, width, height);
}

// The region after a handle moves to share: the handles stay 0.01 apart.
export function movedRegion(source, handle, share) {
  const start = Number(source.start) || 0;
  const end = source.end === undefined ? 1 : Number(source.end);
  const at = clamp(share, 0, 1);
  return handle === 'start' ? { start: Math.min(at, end - MIN_REGION), end } : { start, end: Math.max(at, start + MIN_REGION) };
}

// Makes a time text the keyboard handle of the start or end: a slider over the sound in steps of
// 1 % (Shift: 0.1 %); onMove() after each move (the canvas redraws itself).
export function regionHandle(element, { source, handle, letter, canvas, onMove }) {
  const shareNow = () => (handle === 'start' ? Number(source.start) || 0 : source.end === undefined ? 1 : Number(source.end));
  element.tabIndex = 0;
  element.setAttribute('role', 'slider');
  element.setAttribute('aria-label', `${handle === 'start' ? 'Start' : 'End'} of source ${letter}`);
  element.setAttribute('aria-valuemin', '0');
  element.setAttribute('aria-valuemax', '100');
  const describe = () => {
    element.setAttribute('aria-valuenow', String(Math.round(shareNow() * 1000) / 10));
    element.setAttribute('aria-valuetext', element.textContent.replace(/^\S+ /, ''));
  };
  describe();
  element.addEventListener('keydown', (event) => {
    const move = sliderKey(event);
    if (!move) return;
    event.preventDefault();
    const share = steppedValue(shareNow(), move, { min: 0, max: 1, step: 0.01, fineStep: 0.001 });
    Object.assign(source, movedRegion(source, handle, share));
    canvas.redraw();
    onMove();
  });
  return describe;
}

// onRegion(): the times changed (during a drag, and once when the sound's length is known).
// onRelease(): the drag ended.
export function waveformCanvas({ source, colour, letter, onRegion, onRelease }) {
  let knownBuffer = null;
  let retry = 0;
  let handle = null;
  const canvas = makeCanvas('waveform', (context, width, height) => {
    const buffer = soundNow(source.sample);
    drawWaveform(context, width, height, source, colour, buffer);
    canvas.dataset.state = buffer ? 'loaded' : source.sample && source.sample.id ? 'loading' : 'empty';
    canvas.setAttribute('aria-label', `Waveform of source ${letter}${buffer ? '' : canvas.dataset.state === 'loading' ? ', loading' : ', empty'}`);
    if (buffer && buffer !== knownBuffer) {
      knownBuffer = buffer;
      onRegion(buffer);
    }
    clearTimeout(retry);
    if (!buffer && source.sample && source.sample.id) {
      retry = setTimeout(() => { if (canvas.isConnected) canvas.redraw(); }, LOADING_RETRY_MS);
    }
  });
  canvas.setAttribute('role', 'img');

  const move = (event) => {
    const { x, w } = layoutPoint(canvas, event);
    Object.assign(source, movedRegion(source, handle, w > 0 ? x / w : 0));
    canvas.redraw();
    onRegion(knownBuffer);
  };
  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !soundNow(source.sample)) return;
    const { x, w } = layoutPoint(canvas, event);
    const share = w > 0 ? x / w : 0;
    const start = Number(source.start) || 0;
    const end = source.end === undefined ? 1 : Number(source.end);
    handle = Math.abs(share - start) < Math.abs(share - end) ? 'start' : 'end';
    canvas.setPointerCapture(event.pointerId);
    event.preventDefault();
    move(event);
  });
  canvas.addEventListener('pointermove', (event) => { if (handle) move(event); });
  const release = () => {
    if (!handle) return;
    handle = null;
    onRelease();
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  return canvas;
}
