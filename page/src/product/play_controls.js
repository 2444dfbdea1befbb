// How the instrument is played: Voices (Mono, or up to 16), Glide (Mono only), Bend range and MPE,
// in a row of the Output section under Attack and Release.
import { el } from '../kit/dom.js';

export const PLAY_TOOLTIPS = {
  voices: 'how many keys sound at once · Mono: one line, a key played legato takes over the sounding one · 2 to 16: chords, every key with its own timeline',
  glide: 'Mono only: a key played legato slides to its pitch over this time · Off: it steps there at once',
  bendRange: 'how far the pitch wheel bends, up and down, in semitones (an MPE note bends by its own range of 48)',
  mpe: 'on: an MPE controller plays every note on a channel of its own (2 to 16), bent, slid and pressed by itself; channel 1 moves them all · off: every channel plays the same voices',
};

// The glide knob shows only while the instrument plays one voice.
export function glideShown(ctx) {
  return Number(ctx.valueOf('voices')) === 1;
}

export function playControls(ctx) {
  const [voices, glide, bendRange] = ['voices', 'glide', 'bendRange'].map((key) => {
    const knob = ctx.knob(key, 'small');
    knob.title = PLAY_TOOLTIPS[key];
    return knob;
  });
  const mpe = ctx.control('mpe');
  mpe.title = PLAY_TOOLTIPS.mpe;
  const showGlide = () => glide.classList.toggle('unshown', !glideShown(ctx));
  showGlide();
  ctx.registerRefresh(showGlide);
  return el('div', { class: 'play-row', role: 'group', 'aria-label': 'Playing' }, voices, glide, bendRange, el('div', { class: 'play-mpe' }, mpe));
}
