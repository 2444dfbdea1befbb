// Loading a preset: a factory preset keeps every source the user filled with an own sound; a
// user preset loads as stored.
import { deepCopy, isRecord, normalisePatch } from '../model/index.js';
import { hooks, pageState } from '../page_state.js';
import { previewIsOn } from '../product/header_parts.js';
import { isFactoryPreset, isOwnSound } from './preset_lists.js';

// The patch that loading the preset gives, with current the patch now in the editor.
export function patchToLoad(current, preset, factory = isFactoryPreset(preset)) {
  const patch = deepCopy(preset.patch);
  if (!factory) return patch;
  const currentSources = current && Array.isArray(current.sources) ? current.sources : [];
  const own = currentSources.map((source, i) => [source, i]).filter(([source]) => isRecord(source) && isOwnSound(source.sample));
  if (own.length === 0) return patch;
  normalisePatch(patch);
  const loaded = patch.sources.length;
  for (const [source, i] of own) {
    if (i < loaded) patch.sources[i] = deepCopy(source);
    else patch.sources.push(deepCopy(source));
  }
  normalisePatch(patch);
  return patch;
}

// host: the host operations (presetLoaded, listen).
export function loadPreset(host, preset) {
  const record = pageState.record;
  record.patch = patchToLoad(record.patch, preset);
  record.presetName = preset.name;
  record.category = preset.category;
  record.edited = false;
  host.presetLoaded(record);
  hooks.render();
  if (previewIsOn()) host.listen(record, preset);
}
