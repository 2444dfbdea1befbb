// Pointer positions in a canvas's layout pixels, corrected for the page zoom.

export function layoutPoint(canvas, event) {
  const rect = canvas.getBoundingClientRect();
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  const sx = rect.width > 0 ? w / rect.width : 1;
  const sy = rect.height > 0 ? h / rect.height : 1;
  return { x: (event.clientX - rect.left) * sx, y: (event.clientY - rect.top) * sy, w, h };
}

export const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
