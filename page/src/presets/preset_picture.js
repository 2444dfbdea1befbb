// The curve strip of a preset card: the transitions side by side, each as wide as its share of
// the lengths, its curve table drawn with the gradient of its two source colours.
import { deepCopy, normalisePatch, transitionTables } from '../model/index.js';
import { makeCanvas } from '../kit/canvas.js';
import { SOURCE_COLOURS } from '../product/product.js';

// [{left, width, points: [[x, y]…], from, to}] for a picture of the given size.
export function pictureStrokes(patch, width, height) {
  const copy = deepCopy(patch) || {};
  const { transitions } = normalisePatch(copy);
  const lengths = transitions.map((transition) => Number(transition.length) || 0);
  const sum = lengths.reduce((a, b) => a + b, 0) || 1;
  const tables = transitionTables(copy, transitions);
  let left = 0;
  return transitions.map((transition, k) => {
    const span = (lengths[k] / sum) * width;
    const table = tables[k];
    const values = [];
    for (let i = 0; i < table.length; i += 4) values.push(table[i]);
    const points = values.map((value, j) => [left + (values.length > 1 ? (j / (values.length - 1)) * span : 0),
      3 + (1 - value) * (height - 6)]);
    const stroke = { left, width: span, points, from: SOURCE_COLOURS[k], to: SOURCE_COLOURS[k + 1] };
    left += span;
    return stroke;
  });
}

export function presetPicture(patch) {
  return makeCanvas('preset-picture', (context, width, height) => {
    context.lineWidth = 2;
    context.lineJoin = 'round';
    context.lineCap = 'round';
    for (const stroke of pictureStrokes(patch, width, height)) {
      if (stroke.points.length < 2) continue;
      const gradient = context.createLinearGradient(stroke.left, 0, stroke.left + Math.max(1, stroke.width), 0);
      gradient.addColorStop(0, stroke.from);
      gradient.addColorStop(1, stroke.to);
      context.strokeStyle = gradient;
      context.beginPath();
      stroke.points.forEach(([x, y], i) => (i ? context.lineTo(x, y) : context.moveTo(x, y)));
      context.stroke();
    }
  });
}
