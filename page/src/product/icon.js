// The product icon: a coral circle and a teal square joined by a violet band, an ivory arc under them.
import { svg } from '../kit/dom.js';

export function productIcon(size = 32) {
  return svg('svg', { class: 'product-icon', viewBox: '0 0 64 64', width: size, height: size, 'aria-hidden': 'true' },
    svg('path', { d: 'M18 21 C 27 21 29 25 36 25 L 36 39 C 29 39 27 43 18 43 Z', fill: '#b48cff' }),
    svg('circle', { cx: 18, cy: 32, r: 13, fill: '#ff8f80' }),
    svg('rect', { x: 36, y: 19, width: 26, height: 26, rx: 5, fill: '#5ee6c8' }),
    svg('path', { d: 'M12 53 Q 34 63 56 53', fill: 'none', stroke: '#f4ead8', 'stroke-width': 3, 'stroke-linecap': 'round' }));
}
