// The Windows CLAP module's editor in a small host under wine (no WebView2 runtime, so the editor
// shows its runtime message): it opens inside the host's window at the host's scale and follows
// the scales the host sets afterwards and the DPI messages Windows sends around a move of the
// host's window, asking the host to follow each new size.
// usage: clap_editor_test Tolvane.clap
#include "platform/windows_api.hpp"

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "editor_test_windows.hpp"
#include "loader_checks.hpp"

using namespace tolvane::loader;

namespace {

// Opens the plug-in's editor in a real window and checks its size after each change of scale. main
// loads the module and walks the editor through its life, and checkScaleChanges makes the changes
// in between. The plug-in answers them by calling requestResize, which resizes the host's window
// and counts the call in theHost, where the checks read it. Messages are pumped after a change
// before anything is measured. Failed checks are mostly collected, not fatal, and decide the exit
// status.
struct Host {
    HWND window = nullptr;
    int resizeRequests = 0;
};
// Global because the host callbacks here take nothing from their clap_host_t argument; window must
// be set before the editor can ask for a size.
Host theHost;

// Answers true whatever SetWindowPos returns. The flags leave the window's position, stacking
// order and activation alone.
bool requestResize(const clap_host_t*, uint32_t width, uint32_t height) {
    ++theHost.resizeRequests;
    SetWindowPos(theHost.window, nullptr, 0, 0, int(width), int(height), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return true;
}
void noHostCall(const clap_host_t*) {}
// Answers false, so requests to show or hide the editor are turned down.
bool noHostAnswer(const clap_host_t*) { return false; }
void guiClosed(const clap_host_t*, bool) {}
const clap_host_gui_t HOST_GUI{noHostCall, requestResize, noHostAnswer, noHostAnswer, guiClosed};
// the editor's idle tick is not needed here: timers are taken and never fire
bool registerTimer(const clap_host_t*, uint32_t, clap_id* id) {
    *id = 1;
    // Each timer gets the same id 1, which does no harm as no timer is ever called.
    return true;
}
bool unregisterTimer(const clap_host_t*, clap_id) { return true; }
const clap_host_timer_support_t HOST_TIMERS{registerTimer, unregisterTimer};

// Ids are compared as text, since the module has its own copies of these strings. A null answer
// says the extension isn't supported.
const void* hostExtension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &HOST_GUI;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &HOST_TIMERS;
    return nullptr;
}

// Needs an editor that is open at scale 1, because the expected sizes are worked out from the size
// found at the start.
void checkScaleChanges(const clap_plugin_t* plugin, const clap_plugin_gui_t* gui) {
    HWND editor = FindWindowExW(theHost.window, nullptr, L"TolvaneEditorWindow", nullptr);
    check(editor != nullptr, "the editor's window is a child of the host's");
    if (editor == nullptr) return;
    const SIZE opened = clientSize(editor);
    check(opened.cx == 1240 && opened.cy == 860, "the editor opens at 1240 x 860 at scale 1 (" + sizeText(opened) + ")");
    uint32_t width = 0, height = 0;
    check(gui->get_size(plugin, &width, &height) && width == 1240 && height == 860, "get_size tells the same");
    // Scales the opening size, not the present one, so repeated steps don't multiply: 1.5 gives
    // 1860 x 1290 each time.
    const auto scaled = [&](double factor) {
        return SIZE{std::lround(opened.cx * factor), std::lround(opened.cy * factor)};
    };
    // Windows sends this pair to child windows around a DPI change of their parent. SendMessageW
    // returns after the editor has handled the message, so the order holds.
    const auto parentDpiChange = [&] {
        SendMessageW(editor, WM_DPICHANGED_BEFOREPARENT, 0, 0);
        SendMessageW(editor, WM_DPICHANGED_AFTERPARENT, 0, 0);
    };
    // the window keeps its own DPI under wine (the scale it opened with)
    const struct {
        const char* what;
        std::function<void()> change;
        SIZE expected;
    } steps[] = {
        {"the host's scale 1.5", [&] { gui->set_scale(plugin, 1.5); }, scaled(1.5)},
        {"the host's window moved back to the window's own DPI", parentDpiChange, opened},
        {"the host's scale 1.5 once more", [&] { gui->set_scale(plugin, 1.5); }, scaled(1.5)},
    };
    // The order of the steps matters: the size goes 1240, 1860, 1240, 1860 wide, so each step is a
    // real change that must lead to a request. The last one shows that the host's scale still
    // works after the DPI messages.
    for (const auto& step : steps) {
        const int requestsBefore = theHost.resizeRequests;
        step.change();
        pumpMessages(50);
        const SIZE now = clientSize(editor);
        check(now.cx == step.expected.cx && now.cy == step.expected.cy,
              std::string(step.what) + ": the editor is " + sizeText(step.expected) + " (" + sizeText(now) + ")");
        // More than one request for a step is accepted.
        check(theHost.resizeRequests > requestsBefore, std::string(step.what) + ": the host is asked to follow");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.clap\n", argv[0]);
        return 2;
    }
    check(useOwnDesktop(L"TolvaneClapEditor"), "a desktop of the test's own");
    theHost.window = makeHostWindow();
    check(theHost.window != nullptr, "the host's window");
    HMODULE module = LoadLibraryA(argv[1]);
    check(module != nullptr, "LoadLibrary");
    if (module == nullptr || theHost.window == nullptr) return 1;
    const auto* entry = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(module, "clap_entry"));
    // init has to succeed before the factory is asked for; it gets the module's path.
    check(entry != nullptr && entry->init(argv[1]), "clap_entry init");
    if (entry == nullptr) return 1;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* desc = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    // Lives until main returns, and so outlasts the plug-in, which keeps using it.
    clap_host_t host{CLAP_VERSION, nullptr, "tolvane-clap-editor-test", "Quendal", "", "1",
                     hostExtension, noHostCall, noHostCall, noHostCall};
    // From here a missing piece gives null and passes it on, so the checks below report it instead
    // of crashing.
    const clap_plugin_t* plugin = desc ? factory->create_plugin(factory, &host, desc->id) : nullptr;
    check(plugin != nullptr && plugin->init(plugin), "create and init");
    const auto* gui =
        plugin ? static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI)) : nullptr;
    check(gui != nullptr && gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false), "an embedded win32 editor");
    if (gui != nullptr) {
        clap_window_t parent{};
        parent.api = CLAP_WINDOW_API_WIN32;
        parent.win32 = theHost.window;
        // The order is the one CLAP expects: the scale is set before the editor gets its parent,
        // and showing comes last. The chain stops at the first call that fails.
        check(gui->create(plugin, CLAP_WINDOW_API_WIN32, false) && gui->set_scale(plugin, 1.0) &&
                  gui->set_parent(plugin, &parent) && gui->show(plugin),
              "the editor opens in the host's window");
        pumpMessages(1000);
        checkScaleChanges(plugin, gui);
        gui->hide(plugin);
        gui->destroy(plugin);
        pumpMessages(50);
        // With neither class nor title given, this finds any direct child, not just the editor's
        // own window.
        check(FindWindowExW(theHost.window, nullptr, nullptr, nullptr) == nullptr,
              "the closed editor left nothing inside the host's window");
    }
    // The plug-in's code lives in the module, so the plug-in goes first, then the entry, and the
    // library is unloaded after both.
    if (plugin != nullptr) plugin->destroy(plugin);
    entry->deinit();
    FreeLibrary(module);
    DestroyWindow(theHost.window);
    std::printf("%s\n", failures() == 0 ? "clap editor: all checks passed" : "clap editor: checks failed");
    return failures() == 0 ? 0 : 1;
}
