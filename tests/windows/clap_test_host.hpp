#pragma once
// The host side of the CLAP module as the Windows tests need it: the loaded module with its
// entry, factory and one plug-in instance, and a host that offers what the editor asks for (the
// gui and timer extensions; a size the editor asks for resizes the host's window).
#include "platform/windows_api.hpp"

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>

namespace tolvane::loader {

class LoadedClap {
public:
    // Loads the module, starts its entry and makes and initialises its one plug-in. Checks every step.
    explicit LoadedClap(const char* path);
    // Closes an open editor, destroys the plug-in, ends the entry and frees the module.
    ~LoadedClap();
    LoadedClap(const LoadedClap&) = delete;
    LoadedClap& operator=(const LoadedClap&) = delete;

    bool ready() const { return plugin_ != nullptr; }
    HMODULE module() const { return module_; }
    const clap_plugin_factory_t* factory() const { return factory_; }
    const clap_plugin_descriptor_t* descriptor() const { return descriptor_; }
    const clap_plugin_t* plugin() const { return plugin_; }
    // The gui extension, nullptr without one.
    const clap_plugin_gui_t* gui() const { return gui_; }

    // Makes the embedded editor at this scale inside `parent` and shows it. Checks it.
    bool openEditor(HWND parent, double scale = 1.0);
    // Hides and destroys the editor.
    void closeEditor();
    // How often the editor asked the host for a new size.
    int resizeRequests() const { return resizeRequests_; }

private:
    static const void* extension(const clap_host_t* host, const char* id);
    static bool requestResize(const clap_host_t* host, uint32_t width, uint32_t height);

    HMODULE module_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
    const clap_plugin_descriptor_t* descriptor_ = nullptr;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
    clap_host_t host_{};
    HWND parent_ = nullptr;
    bool editorOpen_ = false;
    int resizeRequests_ = 0;
};

}  // namespace tolvane::loader
