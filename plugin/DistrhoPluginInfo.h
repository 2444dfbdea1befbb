#pragma once
// What the framework builds: a synth with a sidechain pair, states and host time.

#define DISTRHO_PLUGIN_BRAND "Quendal"
#define DISTRHO_PLUGIN_NAME "Tolvane"
#define DISTRHO_PLUGIN_URI "urn:quendal:tolvane"
#define DISTRHO_PLUGIN_CLAP_ID "com.quendal.tolvane"
#define DISTRHO_PLUGIN_BRAND_ID_CHARS 'Q', 'n', 'd', 'l'

// The editor: an external UI embedded into the host's window (the page lives in a helper process).
// A build for a platform without an editor window defines TOLVANE_WITHOUT_EDITOR.
#ifdef TOLVANE_WITHOUT_EDITOR
#define DISTRHO_PLUGIN_HAS_UI 0
#else
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_PLUGIN_HAS_EXTERNAL_UI 1
#define DISTRHO_PLUGIN_HAS_EMBED_UI 1
#define DISTRHO_UI_USER_RESIZABLE 1
#define DISTRHO_UI_DEFAULT_WIDTH 1240
#define DISTRHO_UI_DEFAULT_HEIGHT 860
#endif
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
// the factory presets, as programs in the host's preset menu
#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
// LV2 hosts get them as presets only: the programs interface may be called on the audio thread
#define DISTRHO_PLUGIN_LV2_PRESETS_ONLY 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Instrument|Sampler|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "sampler", "stereo"
#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:InstrumentPlugin"
