#pragma once
// What the Windows editor tests share: a desktop of the test's own, the message pump of the
// host's thread and window sizes.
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

}  // namespace tolvane::loader
