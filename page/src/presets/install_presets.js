// Puts the preset parts into the editor: the header's ◀ ▶, popover and Save, the Presets page,
// keeping the sounds of user presets at windowStart, and the word when a store failed.
import { registerTextCallback } from '../bridge/bridge.js';
import { hooks } from '../page_state.js';
import { presetActions } from '../product/header_parts.js';
import { sectionBuilders } from '../product/layout.js';
import { keepUserPresetSounds, openPresetPopover, savePresetDialog, stepPreset, storeFailed } from './preset_actions.js';
import { presetBrowser } from './preset_browser.js';

export function installPresets() {
  presetActions.step = stepPreset;
  presetActions.pick = openPresetPopover;
  presetActions.save = savePresetDialog;
  sectionBuilders.presetBrowser = presetBrowser;
  hooks.windowStarted.push(keepUserPresetSounds);
  registerTextCallback('windowStoreFailed', storeFailed);
}
