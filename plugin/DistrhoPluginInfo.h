#pragma once
// What the framework builds: a synth with a sidechain pair, states and host time.

#define DISTRHO_PLUGIN_BRAND "Quendal"
#define DISTRHO_PLUGIN_NAME "Tolvane"
#define DISTRHO_PLUGIN_URI "urn:quendal:tolvane"
#define DISTRHO_PLUGIN_CLAP_ID "com.quendal.tolvane"
#define DISTRHO_PLUGIN_BRAND_ID_CHARS 'Q', 'n', 'd', 'l'

#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_IS_SYNTH 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2
#define DISTRHO_PLUGIN_WANT_MIDI_INPUT 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#define DISTRHO_PLUGIN_WANT_DIRECT_ACCESS 1

#define DISTRHO_PLUGIN_VST3_CATEGORIES "Instrument|Sampler|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "instrument", "sampler", "stereo"
#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:InstrumentPlugin"
