// The keys of slider-like controls: arrows step, Page Up and Page Down take ten steps, Home and
// End go to the ends; Shift makes the steps fine.

// {by: steps} or {to: 'min' | 'max'} for a key event, with fine true while Shift is held; null
// for any other key (or with Ctrl, Alt or Meta held, which belong to the page's shortcuts).
export function sliderKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const fine = Boolean(event.shiftKey);
  switch (event.key) {
    case 'ArrowUp': case 'ArrowRight': return { by: 1, fine };
    case 'ArrowDown': case 'ArrowLeft': return { by: -1, fine };
    case 'PageUp': return { by: 10, fine };
    case 'PageDown': return { by: -10, fine };
    case 'Home': return { to: 'min', fine };
    case 'End': return { to: 'max', fine };
    default: return null;
  }
}

// The value a key moves to on a scale of min … max with coarse and fine steps.
export function steppedValue(value, move, { min, max, step, fineStep }) {
  if (move.to) return move.to === 'min' ? min : max;
  const next = Number(value) + move.by * (move.fine ? fineStep : step);
  return Math.min(max, Math.max(min, next));
}
