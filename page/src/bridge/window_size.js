// Window size and scale: the editor is laid out 1240 CSS pixels wide, zoomed to fit the window,
// and the page asks the native side for the window size that shows it at the user's scale.
import { sendCommand } from './bridge.js';
import { windowStorage } from './window_storage.js';

export const DESIGNED_WIDTH = 1240;
export const SCALE_KEY = 'tolvaneWindowScale';
const MIN_SCALE = 0.45;
const MAX_SCALE = 2;
const SETTLE_MS = 450;
const MUTATION_MS = 30;

const clampScale = (value) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, value));
const near = (a, b) => Math.abs(a - b) <= 3;

let sheetOf = () => null;
let overlayOf = () => null;
let designedHeight = 0;
let windowScale = 0;
let zoom = 1;
let pending = null;
let resizeTimer = 0;
let mutationTimer = 0;

function availableWidth() {
  return (globalThis.screen && screen.availWidth) || DESIGNED_WIDTH;
}
function availableHeight() {
  return (globalThis.screen && screen.availHeight) || 900;
}

// The sheet's natural height, measured with its size constraints lifted for a moment.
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
  return Math.max(200, Math.ceil(height));
}

export function applyZoom() {
  if (designedHeight <= 0) return;
  zoom = Math.min(innerWidth / DESIGNED_WIDTH, innerHeight / designedHeight);
  const root = document.documentElement;
  root.style.zoom = String(zoom);
  root.style.setProperty('--z', String(zoom));
  const overlay = overlayOf();
  if (overlay) {
    overlay.style.width = `${DESIGNED_WIDTH}px`;
    overlay.style.right = 'auto';
    overlay.style.left = `${Math.max(0, (innerWidth / zoom - DESIGNED_WIDTH) / 2)}px`;
  }
}

function defaultScale() {
  const fit = Math.min((availableWidth() * 0.9) / DESIGNED_WIDTH, (availableHeight() * 0.85) / designedHeight);
  return Math.min(1, Math.max(MIN_SCALE, fit));
}

function effectiveScale() {
  return Math.max(MIN_SCALE, Math.min(windowScale, (availableHeight() * 0.9) / designedHeight));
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
  sendCommand(`size ${innerWidth} ${innerHeight} ${width} ${height}`);
}

function resizeSettled() {
  resizeTimer = 0;
  if (Math.abs(zoom * 1000 - effectiveScale() * 1000) > 3) {
    windowScale = clampScale(zoom);
    windowStorage.setItem(SCALE_KEY, String(Math.round(windowScale * 1000) / 1000));
  }
  requestWantedSize();
}

function windowResized() {
  applyZoom();
  if (pending && near(innerWidth, pending.width) && near(innerHeight, pending.height)) {
    pending = null;
    clearTimeout(resizeTimer);
    resizeTimer = 0;
    return;
  }
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(resizeSettled, SETTLE_MS);
}

function documentSettled() {
  mutationTimer = 0;
  const height = measureDesignedHeight();
  const taken = Math.abs(height - designedHeight) > 6;
  if (taken) designedHeight = height;
  applyZoom();
  if (taken) requestWantedSize();
}

// Takes a stored scale (after window storage arrived): a non-zero number, clamped, then a new request.
export function readStoredScale() {
  const stored = Number(windowStorage.getItem(SCALE_KEY));
  if (!stored) return false;
  windowScale = clampScale(stored);
  requestWantedSize();
  return true;
}

// Start-up step: read the scale, follow resizes and document changes, zoom and request the size.
export function setUpWindowSize(getSheet, getOverlay) {
  sheetOf = getSheet;
  overlayOf = getOverlay;
  const stored = Number(windowStorage.getItem(SCALE_KEY));
  if (stored) windowScale = clampScale(stored);
  addEventListener('resize', windowResized);
  new MutationObserver(() => {
    clearTimeout(mutationTimer);
    mutationTimer = setTimeout(documentSettled, MUTATION_MS);
  }).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  designedHeight = measureDesignedHeight();
  applyZoom();
  requestWantedSize();
}

export function currentWindowScale() {
  return windowScale;
}
