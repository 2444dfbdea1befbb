// The first factory preset, which the editor starts with.
import { curvePreset } from '../model/index.js';

const FEEL = { id: 'sound-preset-feel-the-sunrise', file: 'feel-the-sunrise.wav', name: 'Feel the sunrise' };
const DREAMERS = { id: 'sound-preset-we-are-the-dreamers', file: 'we-are-the-dreamers.wav', name: 'We are the dreamers' };

const source = (sample, fields = {}) => ({ sample: { ...sample }, start: 0, end: 1, loop: true, gain: 0, pitch: 0, ...fields });

export function firstPreset() {
  return {
    name: 'Voice to Loop',
    category: 'voice',
    tag: 'Spectral · 2 → 4 bars',
    patch: {
      morph: 0, sync: 1, playMode: 0, lengthUnit: 0, keysTranspose: true,
      attack: 5, release: 250, mix: 1, width: 1, outputLevel: 0,
      sources: [
        source(FEEL),
        source(DREAMERS, { start: 0.1, end: 0.55 }),
        source(FEEL, { start: 0.45, end: 0.7, pitch: -12 }),
      ],
      transitions: [
        { length: 4, type: 1, smooth: 0.2, curve: curvePreset('S-curve') },
        { length: 4, type: 3, smooth: 0.2, curve: null },
      ],
      allCurve: curvePreset('S-curve'),
    },
  };
}
