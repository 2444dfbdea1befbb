// Window size and scale: the editor is laid out for 1240 × 860 CSS pixels, scaled to fit the
// window and widened or lengthened to fill it, and the page asks the native side for the window
// size that shows it at the user's scale. Only the Morph page's own height sets the size; only a
// size the user made is stored as the scale, never a host's answer to the page's request.
import { sendCommand } from './bridge.js';
import { windowStorage } from './window_storage.js';

export const DESIGNED_WIDTH = 1240;
export const DESIGNED_HEIGHT = 860;
export const SCALE_KEY = 'tolvaneWindowScale';
const MIN_SCALE = 0.45;
const MAX_SCALE = 2;
const SETTLE_MS = 450;
// How long after a request the window's next resizes count as the host's answer.
const ANSWER_MS = 3000;
const MUTATION_MS = 30;

const clampScale = (value) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, value));
const near = (a, b) => Math.abs(a - b) <= 3;

let sheetOf = () => null;
let overlayOf = () => null;
let measurable = () => true;
let designedHeight = 0;
let windowScale = 0;
let zoom = 1;
let pending = null;
const scaleListeners = new Set();
let answerTimer = 0;
let resizeTimer = 0;
let mutationTimer = 0;
let userSized = false;

function availableWidth() {
  return (globalThis.screen && screen.availWidth) || DESIGNED_WIDTH;
}
function availableHeight() {
  return (globalThis.screen && screen.availHeight) || 900;
}

// The sheet's natural height at the current zoom, measured with its size constraints lifted for a
// moment; never less than the designed 860. Without a sheet the previous value stays.
export function measureDesignedHeight() {
  const sheet = sheetOf();
  if (!sheet) return designedHeight;
  const style = sheet.style;
  const names = ['height', 'align-self', 'overflow'];
  const saved = names.map((name) => [name, style.getPropertyValue(name), style.getPropertyPriority(name)]);
  style.setProperty('height', 'auto', 'important');
  style.setProperty('align-self', 'flex-start', 'important');
  style.setProperty('overflow', 'visible', 'important');
  const height = sheet.offsetHeight;
  for (const [name, value, priority] of saved) {
    if (value) style.setProperty(name, value, priority);
    else style.removeProperty(name);
  }
  return Math.max(DESIGNED_HEIGHT, Math.ceil(height));
}

// Scales the designed layout to fit the window and lets the sheet fill what is left over (a window
// wider or taller than the designed shape gets a wider or taller layout, not empty margins). The
// page is laid out at its designed size and scaled by a transform, not by CSS zoom: a web view's
// smallest readable font size would stop zoomed text from shrinking and the rows would overflow.
export function applyZoom() {
  if (designedHeight <= 0 || innerWidth <= 0 || innerHeight <= 0) return;
  const previous = zoom;
  zoom = Math.min(innerWidth / DESIGNED_WIDTH, innerHeight / designedHeight);
  const width = innerWidth / zoom;
  const height = innerHeight / zoom;
  const root = document.documentElement;
  root.style.setProperty('--z', String(zoom));
  root.style.setProperty('--page-width', `${width}px`);
  root.style.setProperty('--page-height', `${height}px`);
  const body = document.body;
  if (body) {
    body.style.width = `${width}px`;
    body.style.height = `${height}px`;
    body.style.transformOrigin = '0 0';
    body.style.transform = `scale(${zoom})`;
  }
  const overlay = overlayOf();
  if (overlay) {
    overlay.style.width = `${Math.max(DESIGNED_WIDTH, Math.floor(width))}px`;
    overlay.style.right = 'auto';
    overlay.style.left = '0px';
  }
  if (zoom !== previous) scaleListeners.forEach((listener) => listener(zoom));
}

// listener(scale) after the scale changed (pictures drawn at the device's pixels draw again).
export function addScaleListener(listener) {
  scaleListeners.add(listener);
}

// The scale from the page's layout pixels to the window's.
export function currentZoom() {
  return zoom;
}

// Applies the scale, then measures the Morph page (its content can make it taller than designed)
// and scales again until the height stands. True when it changed.
function fit() {
  applyZoom();
  if (!measurable()) return false;
  let changed = false;
  for (let round = 0; round < 3; ++round) {
    const height = measureDesignedHeight();
    if (Math.abs(height - designedHeight) <= 6) break;
    designedHeight = height;
    changed = true;
    applyZoom();
  }
  return changed;
}

function defaultScale() {
  const fit = Math.min((availableWidth() * 0.9) / DESIGNED_WIDTH, (availableHeight() * 0.85) / designedHeight);
  return Math.min(1, Math.max(MIN_SCALE, fit));
}

function effectiveScale() {
  return Math.max(MIN_SCALE, Math.min(windowScale, (availableHeight() * 0.9) / designedHeight));
}

function answerSettled() {
  answerTimer = 0;
  pending = null;
}

export function requestWantedSize() {
  if (designedHeight <= 0) return;
  if (!windowScale) windowScale = defaultScale();
  const scale = effectiveScale();
  const width = Math.round(DESIGNED_WIDTH * scale);
  const height = Math.round(designedHeight * scale);
  if (near(innerWidth, width) && near(innerHeight, height)) {
    pending = null;
    return;
  }
  pending = { width, height };
  clearTimeout(answerTimer);
  answerTimer = setTimeout(answerSettled, ANSWER_MS);
  sendCommand(`size ${innerWidth} ${innerHeight} ${width} ${height}`);
}

// The user has resized the window: its scale is kept for the next editors; the window stays as
// the user made it.
function resizeSettled() {
  resizeTimer = 0;
  if (Math.abs(zoom * 1000 - effectiveScale() * 1000) <= 3) return;
  windowScale = clampScale(zoom);
  userSized = true;
  windowStorage.setItem(SCALE_KEY, String(Math.round(windowScale * 1000) / 1000));
}

function windowResized() {
  fit();
  if (pending) {
    // The host's answer to the page's request, whatever size it chose: taken as it is, and the
    // resizes that follow it closely belong to it too.
    clearTimeout(answerTimer);
    answerTimer = setTimeout(answerSettled, near(innerWidth, pending.width) && near(innerHeight, pending.height) ? 0 : SETTLE_MS);
    return;
  }
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(resizeSettled, SETTLE_MS);
}

function documentSettled() {
  mutationTimer = 0;
  if (fit() && !userSized) requestWantedSize();
}

// Takes a stored scale (after window storage arrived): a non-zero number, clamped, then a new request.
export function readStoredScale() {
  const stored = Number(windowStorage.getItem(SCALE_KEY));
  if (!stored) return false;
  windowScale = clampScale(stored);
  requestWantedSize();
  return true;
}

// Start-up step: read the scale, follow resizes and document changes, scale and request the size.
// Nothing here makes the browser lay the page out: the first measurement follows the first frame.
// isMeasurable(): whether the sheet shows the page whose height sets the window (not Presets).
export function setUpWindowSize(getSheet, getOverlay, isMeasurable = () => true) {
  sheetOf = getSheet;
  overlayOf = getOverlay;
  measurable = isMeasurable;
  const stored = Number(windowStorage.getItem(SCALE_KEY));
  if (stored) windowScale = clampScale(stored);
  addEventListener('resize', windowResized);
  const settleSoon = () => {
    clearTimeout(mutationTimer);
    mutationTimer = setTimeout(documentSettled, MUTATION_MS);
  };
  new MutationObserver(settleSoon).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  designedHeight = DESIGNED_HEIGHT;
  applyZoom();
  requestWantedSize();
  requestAnimationFrame(settleSoon);
}

export function currentWindowScale() {
  return windowScale;
}
