#pragma once
// What the Windows editor tests share: a desktop of the test's own, the message pump of the
// host's thread, window sizes, the editor's window and its runtime message, and module images.
#include "platform/windows_api.hpp"

#include <string>

namespace tolvane::loader {

// Makes the calling thread use a desktop of this process's own: wine draws a desktop with the
// display of the process that first uses it, and the default one may belong to a test process
// without a display. Test thread.
inline bool useOwnDesktop(const wchar_t* prefix) {
    const std::wstring name = prefix + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desktop != nullptr && SetThreadDesktop(desktop);
}

// Dispatches the thread's window messages for about this long. Test thread.
inline void pumpMessages(int milliseconds) {
    const DWORD end = GetTickCount() + DWORD(milliseconds);
    while (int(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
}

inline SIZE clientSize(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    return {area.right - area.left, area.bottom - area.top};
}

inline std::string sizeText(SIZE size) { return std::to_string(size.cx) + " x " + std::to_string(size.cy); }

// A visible top-level window standing for the host's, 1400 x 1000. Test thread.
inline HWND makeHostWindow() {
    WNDCLASSEXW hostClass{};
    hostClass.cbSize = sizeof hostClass;
    hostClass.lpfnWndProc = DefWindowProcW;
    hostClass.hInstance = GetModuleHandleW(nullptr);
    hostClass.lpszClassName = L"TolvaneTestHost";
    RegisterClassExW(&hostClass);
    return CreateWindowExW(0, hostClass.lpszClassName, L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1400, 1000,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

constexpr const wchar_t* EDITOR_CLASS = L"TolvaneEditorWindow";

// The editor's window inside a host's window, nullptr when there is none.
inline HWND editorWindow(HWND host) { return FindWindowExW(host, nullptr, EDITOR_CLASS, nullptr); }

inline std::wstring windowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// The texts of the visible static controls inside a window, each ended by a line feed.
inline std::wstring staticTexts(HWND window) {
    std::wstring texts;
    for (HWND child = FindWindowExW(window, nullptr, L"STATIC", nullptr); child != nullptr;
         child = FindWindowExW(window, child, L"STATIC", nullptr))
        if (IsWindowVisible(child)) texts += windowText(child) + L"\n";
    return texts;
}

// Whether a window shows the editor's runtime message (wine has no WebView2 runtime).
inline bool showsRuntimeMessage(HWND editor) {
    return editor != nullptr && staticTexts(editor).find(L"WebView2 Runtime") != std::wstring::npos;
}

// The child of `window` of this class whose text begins with `text`, nullptr when there is none.
inline HWND childWithText(HWND window, const wchar_t* type, const std::wstring& text) {
    for (HWND child = FindWindowExW(window, nullptr, type, nullptr); child != nullptr;
         child = FindWindowExW(window, child, type, nullptr))
        if (windowText(child).compare(0, text.size(), text) == 0) return child;
    return nullptr;
}

inline RECT rectInParent(HWND child) {
    RECT area{};
    GetWindowRect(child, &area);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Whether the runtime message fits an editor window of this size: its text 40 pixels in on
// either side, and the "Try again" button centred below it, inside the window.
inline bool messageFits(HWND editor, SIZE size) {
    HWND text = childWithText(editor, L"STATIC", L"The Tolvane editor needs");
    HWND button = childWithText(editor, L"BUTTON", L"Try again");
    if (text == nullptr || button == nullptr) return false;
    const RECT t = rectInParent(text), b = rectInParent(button);
    const LONG centre = (b.left + b.right) / 2;
    return t.left == 40 && t.right == size.cx - 40 && t.top >= 40 && b.top > t.bottom && b.bottom <= size.cy &&
           centre >= size.cx / 2 - 1 && centre <= size.cx / 2 + 1;
}

// Whether an address lies inside a loaded module's image.
inline bool insideModule(HMODULE module, const void* address) {
    if (module == nullptr) return false;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto* at = static_cast<const unsigned char*>(address);
    return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

}  // namespace tolvane::loader
