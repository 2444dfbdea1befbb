// The page's end of the native bridge: guarded calls of the four functions the web view
// provides, the callbacks registered by key, and the two entry points the native side calls.
import { decodeText } from './codec.js';

const handlers = new Map();
let parameterHandler = null;

// The browser's own window.postMessage is not the bridge: the web view defines a script function.
function isBrowserBuiltIn(fn) {
  return Function.prototype.toString.call(fn).includes('[native code]');
}

// Calls a bridge function when the window has one; silently does nothing otherwise.
export function callBridge(name, ...args) {
  const fn = globalThis[name];
  if (typeof fn !== 'function' || isBrowserBuiltIn(fn)) return undefined;
  try {
    return fn(...args);
  } catch (error) {
    console.warn(`Tolvane: the bridge call ${name} failed`, error);
    return undefined;
  }
}

// True when the window has the named bridge function (inside the plug-in's web view).
export function hasBridge(name) {
  const fn = globalThis[name];
  return typeof fn === 'function' && !isBrowserBuiltIn(fn);
}

export function sendCommand(text) {
  callBridge('postMessage', `plugin ${text}`);
}

// One handler per key; a later registration replaces an earlier one. Handlers get the raw text.
export function registerCallback(key, handler) {
  handlers.set(key, handler);
}

// Like registerCallback, for payloads that are base64 of UTF-8 text.
export function registerTextCallback(key, handler) {
  registerCallback(key, (value) => handler(decodeText(value)));
}

export function unregisterCallback(key, handler) {
  if (handlers.get(key) === handler) handlers.delete(key);
}

export function setParameterHandler(handler) {
  parameterHandler = handler;
}

function stateChanged(key, value) {
  const handler = handlers.get(String(key));
  if (!handler) return;
  try {
    handler(String(value ?? ''));
  } catch (error) {
    console.warn(`Tolvane: the message "${key}" could not be handled`, error);
  }
}

function parameterChanged(index, value) {
  if (parameterHandler) parameterHandler(Number(index), Number(value));
}

export function installEntryPoints() {
  globalThis.stateChanged = stateChanged;
  globalThis.parameterChanged = parameterChanged;
}
