// The product's identity and fixed look: name, version, the maker's site and source colours.
/* global __PRODUCT_VERSION__, __SITE_ADDRESS__ */

export const PRODUCT_NAME = 'Tolvane';
export const PRODUCT_KEY = 'tolvane';
export const PRODUCT_VERSION = typeof __PRODUCT_VERSION__ === 'string' ? __PRODUCT_VERSION__ : '0.2.2';
// The maker's web site, without a trailing slash (a build setting).
export const SITE_ADDRESS = typeof __SITE_ADDRESS__ === 'string' ? __SITE_ADDRESS__ : 'https://quendal.example';

export const SOURCE_COLOURS = ['#ff8f80', '#5ee6c8', '#b48cff', '#ffb066', '#7fb2ff', '#f07ac0', '#c4e36a', '#e8d8a8'];
export const SOURCE_LETTERS = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'];

export const MORPH_TYPES = [
  ['Crossfade', 'one fades out while the next fades in'],
  ['Spectral', 'the frequencies of one move into the frequencies of the next'],
  ['Vocoder', 'halfway, the next sound speaks with the first one\'s voice'],
  ['Granular', 'tiny grains of both, more and more of them from the next'],
  ['Rhythmic', 'sixteenth notes switch over, one after another, in time'],
];

export const MORPH_TYPE_TOOLTIP = MORPH_TYPES.map(([label, description]) => `${label}: ${description}`).join('\n');

export function transitionName(k) {
  return `${SOURCE_LETTERS[k]} → ${SOURCE_LETTERS[k + 1]}`;
}

// "4 bars", "1 bar", "0.5 s".
export function lengthLabel(length, lengthUnit) {
  const number = String(Number(length));
  if (Number(lengthUnit) === 1) return `${number} s`;
  return `${number} ${Number(length) === 1 ? 'bar' : 'bars'}`;
}
