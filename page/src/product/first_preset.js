// The preset the editor starts with: the first factory preset.
import { FACTORY_PRESETS } from '../presets/preset_lists.js';

export function firstPreset() {
  return FACTORY_PRESETS[0] || { name: 'Tolvane', category: 'voice', tag: '', patch: {} };
}
