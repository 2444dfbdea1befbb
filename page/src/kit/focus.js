// Keeping the keyboard's place: a control is named by a key that outlives the rebuilding of the
// sheet, so the control that had the focus before a render has it again after; and the focus
// stays inside a dialog while it is open.

const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]';

// The elements that Tab reaches inside a container, in document order (shown ones: a control
// kept in its place while hidden takes no focus).
export function focusablesIn(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter((element) => !element.disabled
    && element.tabIndex >= 0 && !element.closest('[hidden], [inert]') && element.getClientRects().length > 0
    && getComputedStyle(element).visibility === 'visible');
}

function scopeOf(element) {
  const place = element.closest('[data-section], .header, .tabs, .popover, .dialog');
  if (!place) return '';
  return place.dataset.section || place.className.split(' ')[0];
}

// The control's own key (data-focus), else its name: the accessible name or the text.
function nameOf(element) {
  if (element.dataset.focus) return element.dataset.focus;
  return element.getAttribute('aria-label') || element.textContent.trim() || element.title || element.name || '';
}

// Where an element stands: its part of the sheet, its kind, its name and which of the elements
// with the same three it is; also its place among the part's controls, the fallback.
export function focusKeyOf(element, root) {
  if (!element || !root || !root.contains(element) || element === root) return null;
  const scope = scopeOf(element);
  const kind = `${element.tagName}:${element.getAttribute('role') || element.type || ''}`;
  const name = nameOf(element);
  const all = focusablesIn(root);
  const alike = all.filter((other) => scopeOf(other) === scope && nameOf(other) === name
    && `${other.tagName}:${other.getAttribute('role') || other.type || ''}` === kind);
  const inScope = all.filter((other) => scopeOf(other) === scope);
  return { scope, kind, name, nth: Math.max(0, alike.indexOf(element)), place: inScope.indexOf(element) };
}

// The element a key names now, the one at the same place in the same part, or null.
export function findByFocusKey(root, key) {
  if (!key) return null;
  const all = focusablesIn(root);
  const alike = all.filter((element) => scopeOf(element) === key.scope && nameOf(element) === key.name
    && `${element.tagName}:${element.getAttribute('role') || element.type || ''}` === key.kind);
  if (alike.length) return alike[Math.min(key.nth, alike.length - 1)];
  const inScope = all.filter((element) => scopeOf(element) === key.scope);
  if (inScope.length && key.place >= 0) return inScope[Math.min(key.place, inScope.length - 1)];
  return null;
}

// Runs rebuild() and puts the focus back on the control that had it (main thread).
export function keepingFocus(root, rebuild) {
  const key = focusKeyOf(document.activeElement, root);
  rebuild();
  if (!key) return;
  const again = findByFocusKey(root, key);
  if (again && document.activeElement !== again) again.focus({ preventScroll: true });
}

// Focuses an element, or the one its key names if a render has replaced it.
export function giveFocusBack(element, key, root = document.body) {
  const target = element && element.isConnected ? element : findByFocusKey(root, key);
  if (target) target.focus({ preventScroll: true });
}

// Tab and Shift+Tab go round the container's controls; true when it handled the key.
export function keepTabInside(container, event) {
  if (event.key !== 'Tab') return false;
  const all = focusablesIn(container);
  if (!all.length) {
    event.preventDefault();
    return true;
  }
  const first = all[0];
  const last = all[all.length - 1];
  const inside = container.contains(document.activeElement);
  if (event.shiftKey && (!inside || document.activeElement === first)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (!inside || document.activeElement === last)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}
