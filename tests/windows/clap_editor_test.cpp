// The Windows CLAP module's editor in a small host under wine (no WebView2 runtime, so the editor
// shows its runtime message): it opens inside the host's window at the host's scale and follows
// the scales the host sets afterwards and the DPI messages Windows sends around a move of the
// host's window, asking the host to follow each new size.
// usage: clap_editor_test Tolvane.clap
#include "platform/windows_api.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "clap_test_host.hpp"
#include "editor_test_windows.hpp"
#include "loader_checks.hpp"

using namespace tolvane::loader;

namespace {

void checkScaleChanges(const LoadedClap& clap, HWND host) {
    const clap_plugin_t* plugin = clap.plugin();
    const clap_plugin_gui_t* gui = clap.gui();
    HWND editor = FindWindowExW(host, nullptr, L"TolvaneEditorWindow", nullptr);
    check(editor != nullptr, "the editor's window is a child of the host's");
    if (editor == nullptr) return;
    const SIZE opened = clientSize(editor);
    check(opened.cx == 1240 && opened.cy == 860, "the editor opens at 1240 x 860 at scale 1 (" + sizeText(opened) + ")");
    uint32_t width = 0, height = 0;
    check(gui->get_size(plugin, &width, &height) && width == 1240 && height == 860, "get_size tells the same");
    const auto scaled = [&](double factor) {
        return SIZE{std::lround(opened.cx * factor), std::lround(opened.cy * factor)};
    };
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
    for (const auto& step : steps) {
        const int requestsBefore = clap.resizeRequests();
        step.change();
        pumpMessages(50);
        const SIZE now = clientSize(editor);
        check(now.cx == step.expected.cx && now.cy == step.expected.cy,
              std::string(step.what) + ": the editor is " + sizeText(step.expected) + " (" + sizeText(now) + ")");
        check(clap.resizeRequests() > requestsBefore, std::string(step.what) + ": the host is asked to follow");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.clap\n", argv[0]);
        return 2;
    }
    check(useOwnDesktop(L"TolvaneClapEditor"), "a desktop of the test's own");
    HWND host = makeHostWindow();
    check(host != nullptr, "the host's window");
    if (host == nullptr) return 1;
    {
        LoadedClap clap(argv[1]);
        if (clap.ready() && clap.openEditor(host)) {
            pumpMessages(1000);
            checkScaleChanges(clap, host);
            clap.closeEditor();
            pumpMessages(50);
            check(FindWindowExW(host, nullptr, nullptr, nullptr) == nullptr,
                  "the closed editor left nothing inside the host's window");
        }
    }
    DestroyWindow(host);
    std::printf("%s\n", failures() == 0 ? "clap editor: all checks passed" : "clap editor: checks failed");
    return failures() == 0 ? 0 : 1;
}
