#include "clap_test_host.hpp"

#include <clap/ext/timer-support.h>

#include <cstring>
#include <string>

#include "loader_checks.hpp"

namespace tolvane::loader {
namespace {

void noHostCall(const clap_host_t*) {}
bool noHostAnswer(const clap_host_t*) { return false; }
void guiClosed(const clap_host_t*, bool) {}
// the editor's idle tick is not needed here: timers are taken and never fire
bool registerTimer(const clap_host_t*, uint32_t, clap_id* id) {
    *id = 1;
    return true;
}
bool unregisterTimer(const clap_host_t*, clap_id) { return true; }
const clap_host_timer_support_t HOST_TIMERS{registerTimer, unregisterTimer};

}  // namespace

const void* LoadedClap::extension(const clap_host_t*, const char* id) {
    static const clap_host_gui_t gui{noHostCall, requestResize, noHostAnswer, noHostAnswer, guiClosed};
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &gui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &HOST_TIMERS;
    return nullptr;
}

bool LoadedClap::requestResize(const clap_host_t* host, uint32_t width, uint32_t height) {
    auto* self = static_cast<LoadedClap*>(host->host_data);
    ++self->resizeRequests_;
    SetWindowPos(self->parent_, nullptr, 0, 0, int(width), int(height), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return true;
}

LoadedClap::LoadedClap(const char* path) {
    module_ = LoadLibraryA(path);
    check(module_ != nullptr, "LoadLibrary (error " + std::to_string(module_ ? 0 : GetLastError()) + ")");
    if (module_ == nullptr) return;
    entry_ = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(module_, "clap_entry"));
    const bool started = entry_ != nullptr && entry_->init(path);
    check(started, "clap_entry init");
    if (!started) {
        entry_ = nullptr;
        return;
    }
    factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    descriptor_ = factory_ != nullptr && factory_->get_plugin_count(factory_) > 0
                      ? factory_->get_plugin_descriptor(factory_, 0)
                      : nullptr;
    check(descriptor_ != nullptr, "a factory with a plug-in");
    if (descriptor_ == nullptr) return;
    host_ = {CLAP_VERSION, this, "tolvane-windows-test", "Quendal", "", "1", extension, noHostCall, noHostCall,
             noHostCall};
    plugin_ = factory_->create_plugin(factory_, &host_, descriptor_->id);
    const bool initialised = plugin_ != nullptr && plugin_->init(plugin_);
    check(initialised, "create and init");
    if (!initialised && plugin_ != nullptr) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    if (plugin_ != nullptr) gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
}

LoadedClap::~LoadedClap() {
    closeEditor();
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    if (entry_ != nullptr) entry_->deinit();
    if (module_ != nullptr) FreeLibrary(module_);
}

bool LoadedClap::openEditor(HWND parent, double scale) {
    parent_ = parent;
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
    editorOpen_ = gui_ != nullptr && gui_->is_api_supported(plugin_, CLAP_WINDOW_API_WIN32, false) &&
                  gui_->create(plugin_, CLAP_WINDOW_API_WIN32, false);
    const bool shown = editorOpen_ && gui_->set_scale(plugin_, scale) && gui_->set_parent(plugin_, &window) &&
                       gui_->show(plugin_);
    check(shown, "the editor opens in the host's window");
    return shown;
}

void LoadedClap::closeEditor() {
    if (!editorOpen_) return;
    gui_->hide(plugin_);
    gui_->destroy(plugin_);
    editorOpen_ = false;
}

}  // namespace tolvane::loader
