// Glyphs of the editor's labels drawn as small pictures: the emoji ("🔊", "🔇", "📥", "🎙") and the
// add tile's large "+". Written as text, the emoji make the web view find and load a colour emoji
// font, and the "+" sets up a text size of its own, before the first picture; drawn, the label's
// text stays in the document as it was (for text reading and tests), only not laid out, and the
// controls keep their names for assistive technology.
import { el, svg } from '../kit/dom.js';

const round = { 'stroke-linecap': 'round', 'stroke-linejoin': 'round', fill: 'none' };

// The emoji on a 20 by 20 grid, in the colours of the emoji they stand for.
const EMOJI = {
  '🔊': () => [
    svg('path', { d: 'M1.5 7 H5.5 L10.5 2.5 V17.5 L5.5 13 H1.5 Z', fill: '#a3b6c6', stroke: '#7f94a6', 'stroke-width': 1, 'stroke-linejoin': 'round' }),
    svg('path', { d: 'M12.6 7.6 A3.2 3.2 0 0 1 12.6 12.4 M14.4 5.6 A5.8 5.8 0 0 1 14.4 14.4 M16.2 3.6 A8.6 8.6 0 0 1 16.2 16.4', stroke: '#c3d8ea', 'stroke-width': 1.5, ...round }),
  ],
  '🔇': () => [
    svg('circle', { cx: 10, cy: 10, r: 8, stroke: '#ef3b36', 'stroke-width': 2.4, fill: '#464646' }),
    svg('path', { d: 'M5.6 8.2 H8 L11.4 5.6 V14.4 L8 11.8 H5.6 Z', fill: '#eeeeee' }),
    svg('path', { d: 'M4.4 4.4 L15.6 15.6', stroke: '#ef3b36', 'stroke-width': 2.4, ...round }),
  ],
  '📥': () => [
    svg('path', { d: 'M2 11 H6 L7.5 13.2 H12.5 L14 11 H18 V16.8 Q18 18 16.8 18 H3.2 Q2 18 2 16.8 Z', fill: '#f4a34c' }),
    svg('path', { d: 'M2 11 L4 7.5 H6.5 M13.5 7.5 H16 L18 11', stroke: '#c9772c', 'stroke-width': 1.2, ...round }),
    svg('path', { d: 'M8.6 1.5 H11.4 V6 H14 L10 10.6 L6 6 H8.6 Z', fill: '#e8392f' }),
  ],
  '🎙': () => [
    svg('rect', { x: 6.5, y: 1.5, width: 7, height: 10, rx: 3.5, fill: '#a9c6da' }),
    svg('path', { d: 'M7 4.6 H13 M6.6 6.8 H13.4 M7 9 H13', stroke: '#6f8ea4', 'stroke-width': 0.9, ...round }),
    svg('path', { d: 'M4.6 8.6 A5.4 5.4 0 0 0 15.4 8.6 M10 14 V17.6 M6.8 18.2 H13.2', stroke: '#8ea7b8', 'stroke-width': 1.6, ...round }),
  ],
};

// The "+" as the text font draws it at 30 px, in its advance and line: two bars of 2.5 px.
const PLUS = () => [
  svg('rect', { x: 11.83, y: 6, width: 2.48, height: 19, fill: 'currentColor' }),
  svg('rect', { x: 3.64, y: 14, width: 18.83, height: 2.52, fill: 'currentColor' }),
];

// [class, view box, drawing] of a glyph that is drawn; undefined for one that is written.
function pictureOf(glyph) {
  if (EMOJI[glyph]) return ['glyph-emoji', '0 0 20 20', EMOJI[glyph]];
  if (glyph === '+') return ['glyph-plus', '0 0 25.14 30', PLUS];
  return undefined;
}

// A label whose first character may be one of those glyphs: the glyph drawn, in the room its
// text took (an emoji with the space after it), then the rest of the label as text.
export function drawnLabel(label) {
  const [first] = label;
  const picture = pictureOf(first);
  if (!picture) return label;
  const [className, viewBox, draw] = picture;
  const rest = label.slice(first.length);
  return [
    el('span', { class: ['glyph', className, rest && 'glyph-before-text'] },
      el('span', { class: 'glyph-text' }, first),
      svg('svg', { class: 'glyph-picture', viewBox, 'aria-hidden': 'true' }, draw())),
    rest,
  ];
}
