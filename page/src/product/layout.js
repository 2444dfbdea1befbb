// The product's layout description for the kit: pages, sections, header parts and theme.
import { totalBeats } from '../model/index.js';
import { el } from '../kit/dom.js';
import { createVersionButton } from '../kit/version_button.js';
import { productIcon } from './icon.js';
import { PRODUCT_KEY, PRODUCT_NAME, PRODUCT_VERSION, SITE_ADDRESS } from './product.js';
import { presetDisplay, previewSwitch, saveButton, writeAudioButton, inboxButton } from './header_parts.js';
import { morphPanel, outputSection } from './morph_sections.js';
import { sourcesSection } from './source_cards.js';
import { timelineSection } from './timeline.js';
import { curvesSection } from './curves_section.js';

// Section builders by name (a later part of the page may wrap or replace one).
export const sectionBuilders = {
  sources: sourcesSection,
  timeline: timelineSection,
  curves: curvesSection,
  morph: morphPanel,
  output: outputSection,
  presetBrowser: () => el('div', { class: 'preset-browser empty' }, 'No presets here yet.'),
};

export function productLayout({ openAddress }) {
  // On the wide Morph page the left 44 columns hold Sources, the timeline and Curves; the right 16
  // hold Morph (beside Sources and the timeline) and Output (beside Curves): 1240 × 860 at zoom 1.
  const timeline = (extra) => ({ title: 'Morph timeline', className: 'morphtimelinesection', span: 44, build: (ctx) => sectionBuilders.timeline(ctx), ...extra });
  return {
    name: PRODUCT_NAME,
    theme: 'theme-tolvane',
    designed: true,
    windowWidth: 1240,
    hideListen: true,
    icon: () => productIcon(32),
    versionButton: createVersionButton({ name: PRODUCT_NAME, version: PRODUCT_VERSION, key: PRODUCT_KEY, site: SITE_ADDRESS, openAddress }),
    presetDisplay,
    headerActions: (ctx) => [previewSwitch(ctx), saveButton(ctx)],
    headerItems: [() => writeAudioButton(), (ctx) => inboxButton(ctx)],
    rhythm: { note: 60, passBeats: (patch, tempo) => totalBeats(patch, tempo) },
    presetBrowser: (ctx) => sectionBuilders.presetBrowser(ctx),
    desktopMerge: { key: 'morph-all', label: 'Morph', pages: ['sources', 'curves', 'morph', 'output'] },
    pages: [
      { key: 'sources', label: 'Sources', sections: [
        { title: 'Sources', className: 'morphsourcessection', span: 44, build: (ctx) => sectionBuilders.sources(ctx) },
        timeline({ roomyOnly: true }),
      ] },
      { key: 'curves', label: 'Curves', sections: [
        { title: 'Curves', className: 'morphcurvessection', span: 44, build: (ctx) => sectionBuilders.curves(ctx) },
      ] },
      { key: 'morph', label: 'Morph', sections: [
        timeline({ narrowOnly: true }),
        { title: 'Morph', className: 'morphknobsection', span: 16, rows: 2, build: (ctx) => sectionBuilders.morph(ctx) },
      ] },
      { key: 'output', label: 'Output', sections: [
        { title: 'Output', className: 'morphoutputsection', span: 16, build: (ctx) => sectionBuilders.output(ctx) },
      ] },
    ],
  };
}
