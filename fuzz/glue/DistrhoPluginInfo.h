#pragma once
// The plug-in's framework settings without its editor, for the fuzz targets that drive the
// framework's state readers in process.
#include "../../plugin/DistrhoPluginInfo.h"

#undef DISTRHO_PLUGIN_HAS_UI
#define DISTRHO_PLUGIN_HAS_UI 0
#undef DISTRHO_PLUGIN_HAS_EXTERNAL_UI
#undef DISTRHO_PLUGIN_HAS_EMBED_UI
