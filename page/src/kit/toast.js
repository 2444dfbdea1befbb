// The one toast at the bottom centre: a new text replaces the old and restarts the 3.5 s timer.

const SHOW_MS = 3500;
let timer = 0;

export function notify(text) {
  const toast = document.getElementById('toast');
  if (!toast) return;
  toast.textContent = String(text);
  toast.classList.add('show');
  clearTimeout(timer);
  timer = setTimeout(() => toast.classList.remove('show'), SHOW_MS);
}
