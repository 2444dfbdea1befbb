// The editor's window class under wine, as hosts load and unload plug-ins: the VST3 and the CLAP
// module each open their editor, close it and are unloaded; the class belongs to the module
// that holds its window procedure and is gone once the editor closes, so a module loaded again
// at another address opens a working editor. Then both modules' editors are open in one host
// and one module is unloaded: the other's editor still resizes.
// usage: editor_window_class_test Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3 Tolvane.clap
#include "platform/windows_api.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "clap_test_host.hpp"
#include "editor_test_windows.hpp"
#include "loader_checks.hpp"
#include "vst3_test_host.hpp"

using namespace tolvane::loader;

namespace {

bool classRegistered(HMODULE module) {
    WNDCLASSEXW found{};
    found.cbSize = sizeof found;
    return GetClassInfoExW(module, EDITOR_CLASS, &found) != 0;
}

// A plug-in module of one format in the test's host: loaded, with its editor opened, resized
// and closed the format's way.
struct Format {
    const char* name;
    std::function<void()> load, unload, open, close;
    std::function<void(uint32_t, uint32_t)> resize;
    std::function<HMODULE()> module;
};

// The editor's window is made by the module's own class, with the module's window procedure.
void checkEditorOwnedBy(const std::string& what, HWND host, HMODULE module) {
    HWND editor = editorWindow(host);
    const auto procedure = reinterpret_cast<const void*>(GetClassLongPtrW(editor, GCLP_WNDPROC));
    check(editor != nullptr && reinterpret_cast<HMODULE>(GetWindowLongPtrW(editor, GWLP_HINSTANCE)) == module &&
              insideModule(module, procedure) && classRegistered(module) && !classRegistered(GetModuleHandleW(nullptr)),
          what + ": the editor's window class is the module's own, with a procedure inside it");
}

// The editor works: it shows the runtime message and follows a resize.
void checkEditorWorks(const std::string& what, HWND host, const Format& format) {
    HWND editor = editorWindow(host);
    check(showsRuntimeMessage(editor), what + ": the editor shows the runtime message");
    format.resize(1300, 900);
    pumpMessages(100);
    const SIZE now = clientSize(editor);
    check(now.cx == 1300 && now.cy == 900 && messageFits(editor, now),
          what + ": the editor and its message follow a resize to 1300 x 900 (" + sizeText(now) + ")");
}

// Open, close and unload; then load again at another address (the old one is taken meanwhile)
// and open the editor once more.
void checkReload(const Format& format, HWND host) {
    const std::string name = format.name;
    format.load();
    HMODULE first = format.module();
    format.open();
    pumpMessages(300);
    checkEditorOwnedBy(name, host, first);
    format.close();
    pumpMessages(50);
    check(!classRegistered(first), name + ": the class is unregistered once the last editor closed");
    const auto* image = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        reinterpret_cast<const unsigned char*>(first) + reinterpret_cast<const IMAGE_DOS_HEADER*>(first)->e_lfanew);
    const SIZE_T imageSize = image->OptionalHeader.SizeOfImage;
    format.unload();
    check(!classRegistered(GetModuleHandleW(nullptr)) && !classRegistered(first),
          name + ": after unloading, no editor class under the host's module or the old module");

    void* taken = VirtualAlloc(first, imageSize, MEM_RESERVE, PAGE_NOACCESS);
    format.load();
    HMODULE second = format.module();
    check(taken != nullptr && second != nullptr && second != first, name + ": loaded again at another address");
    format.open();
    pumpMessages(300);
    checkEditorOwnedBy(name + " loaded again", host, second);
    checkEditorWorks(name + " loaded again", host, format);
    format.close();
    format.unload();
    if (taken != nullptr) VirtualFree(taken, 0, MEM_RELEASE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s Tolvane.vst3 Tolvane.clap\n", argv[0]);
        return 2;
    }
    check(useOwnDesktop(L"TolvaneWindowClass"), "a desktop of the test's own");
    HWND vst3Host = makeHostWindow(), clapHost = makeHostWindow();
    check(vst3Host != nullptr && clapHost != nullptr, "the host's windows");
    if (vst3Host == nullptr || clapHost == nullptr) return 1;

    std::unique_ptr<LoadedVst3> vst3;
    std::unique_ptr<Vst3Editor> vst3Editor;
    const Format vst3Format{
        "VST3",
        [&] { vst3 = std::make_unique<LoadedVst3>(argv[1]); },
        [&] {
            vst3Editor.reset();
            vst3.reset();
        },
        [&] { vst3Editor = std::make_unique<Vst3Editor>(vst3->controller(), vst3Host); },
        [&] { vst3Editor.reset(); },
        [&](uint32_t width, uint32_t height) {
            v3_view_rect rect{0, 0, int32_t(width), int32_t(height)};
            v3_cpp_obj(vst3Editor->view())->on_size(vst3Editor->view(), &rect);
        },
        [&] { return vst3 ? static_cast<HMODULE>(vst3->module()) : nullptr; }};
    std::unique_ptr<LoadedClap> clap;
    const Format clapFormat{
        "CLAP",
        [&] { clap = std::make_unique<LoadedClap>(argv[2]); },
        [&] { clap.reset(); },
        [&] { clap->openEditor(clapHost); },
        [&] { clap->closeEditor(); },
        [&](uint32_t width, uint32_t height) { clap->gui()->set_size(clap->plugin(), width, height); },
        [&] { return clap ? clap->module() : nullptr; }};

    checkReload(vst3Format, vst3Host);
    checkReload(clapFormat, clapHost);

    // both in one host; the VST3 goes first, the CLAP editor stays
    vst3Format.load();
    clapFormat.load();
    vst3Format.open();
    clapFormat.open();
    pumpMessages(300);
    checkEditorOwnedBy("VST3 beside CLAP", vst3Host, vst3Format.module());
    checkEditorOwnedBy("CLAP beside VST3", clapHost, clapFormat.module());
    vst3Format.close();
    vst3Format.unload();
    pumpMessages(50);
    checkEditorWorks("CLAP after the VST3 module was unloaded", clapHost, clapFormat);
    clapFormat.close();
    pumpMessages(50);
    check(!classRegistered(clapFormat.module()), "CLAP: the class is unregistered once its editor closed");
    clapFormat.unload();

    DestroyWindow(vst3Host);
    DestroyWindow(clapHost);
    std::printf("%s\n", failures() == 0 ? "editor window class: all checks passed" : "editor window class: checks failed");
    return failures() == 0 ? 0 : 1;
}
