#include "editor/windows/windows_web_view.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "choc/gui/choc_WebView.h"
#include "editor/page_functions.hpp"
#include "editor/windows/editor_window_class.hpp"
#include "editor/windows/runtime_message.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

// the page's own background, so that the window never flashes white
constexpr COLORREF BACKGROUND = RGB(0x16, 0x18, 0x1d);
constexpr const char* BINDING = "tolvanePost";
// posted by the message's "Try again": the button is not destroyed inside its own notification
constexpr UINT RETRY_MESSAGE = WM_APP + 1;

WindowsWebView* viewOf(HWND window) {
    return reinterpret_cast<WindowsWebView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window's DPI as a scale (1.0: 96 dpi). GetDpiForWindow comes with Windows 10; before it
// every window has the system's DPI.
double windowScale(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = dpiForWindow ? dpiForWindow(window) : 0;
    if (dpi == 0) {
        HDC context = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(context, LOGPIXELSX));
        ReleaseDC(nullptr, context);
    }
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DPICHANGED:
            // Windows sends it to top-level windows only: here it is a host passing its own on, so
            // the suggested rectangle is the host's; the editor takes the new DPI alone
            if (WindowsWebView* view = viewOf(window)) view->scaleChanged(LOWORD(wParam) / 96.0);
            return 0;
        case WM_DPICHANGED_BEFOREPARENT:
            if (WindowsWebView* view = viewOf(window)) view->parentScaleChanging();
            return 0;
        case WM_DPICHANGED_AFTERPARENT:
            if (WindowsWebView* view = viewOf(window)) view->parentScaleChanged(windowScale(window));
            return 0;
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(window, &area);
            HBRUSH brush = CreateSolidBrush(BACKGROUND);
            FillRect(reinterpret_cast<HDC>(wParam), &area, brush);
            DeleteObject(brush);
            return 1;
        }
        case WM_CTLCOLORSTATIC: {
            HDC context = reinterpret_cast<HDC>(wParam);
            SetTextColor(context, RuntimeMessage::textColour(reinterpret_cast<HWND>(lParam)));
            SetBkColor(context, BACKGROUND);
            SetDCBrushColor(context, BACKGROUND);
            return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
        }
        case WM_CTLCOLORBTN:
            SetDCBrushColor(reinterpret_cast<HDC>(wParam), BACKGROUND);
            return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
        case WM_SETCURSOR:
            if (RuntimeMessage::isLink(reinterpret_cast<HWND>(wParam))) {
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
                return TRUE;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_COMMAND:
            if (LOWORD(wParam) == RuntimeMessage::LINK_ID && HIWORD(wParam) == STN_CLICKED) {
                if (WindowsWebView* view = viewOf(window)) view->openRuntimeDownload();
            } else if (LOWORD(wParam) == RuntimeMessage::RETRY_ID && HIWORD(wParam) == BN_CLICKED) {
                PostMessageW(window, RETRY_MESSAGE, 0, 0);
            }
            return 0;
        case RETRY_MESSAGE:
            if (WindowsWebView* view = viewOf(window)) view->retryStart();
            return 0;
        case WM_SIZE: {
            // the web view's window fills the editor window; the message lays itself out
            const int width = LOWORD(lParam), height = HIWORD(lParam);
            for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
                if (GetWindowLongPtrW(child, GWLP_ID) == 0) MoveWindow(child, 0, 0, width, height, TRUE);
            if (WindowsWebView* view = viewOf(window)) view->layoutRuntimeMessage(width, height);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

EditorWindowClass& editorWindowClass() {
    static EditorWindowClass windowClass(windowProc);  // unregistered at the latest when the DLL unloads
    return windowClass;
}

// WebView2 reads its user-data folder from this variable before the argument choc passes (a
// folder named after the host, which is often not writable); it is set only while the view starts.
class ScopedUserDataFolder {
public:
    explicit ScopedUserDataFolder(const std::string& folder) {
        if (folder.empty()) return;
        wchar_t old[1024];
        const DWORD length = GetEnvironmentVariableW(NAME, old, 1024);
        if (length > 0 && length < 1024) return;  // the user's own setting wins
        std::wstring path;
        if (!toWindowsPath(folder, path)) return;
        CreateDirectoryW(path.c_str(), nullptr);
        set_ = SetEnvironmentVariableW(NAME, path.c_str()) != 0;
    }
    ~ScopedUserDataFolder() {
        if (set_) SetEnvironmentVariableW(NAME, nullptr);
    }

private:
    static constexpr const wchar_t* NAME = L"WEBVIEW2_USER_DATA_FOLDER";
    bool set_ = false;
};

// Whether a WebView2 runtime is installed, read where its installer records it (per machine or
// per user), or given by folder through the runtime's own variable. A runtime that is recorded
// but fails to start is caught by the start time limit instead.
bool runtimeInstalled() {
    if (GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr, 0) > 0) return true;
    constexpr const wchar_t* CLIENT = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    const struct {
        HKEY root;
        const wchar_t* path;
    } places[] = {
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\Clients\\"},
    };
    for (const auto& place : places) {
        const std::wstring key = std::wstring(place.path) + CLIENT;
        wchar_t version[64] = {};
        DWORD size = sizeof version;
        if (RegGetValueW(place.root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, version, &size) == ERROR_SUCCESS &&
            version[0] != 0 && std::wstring(version) != L"0.0.0.0")
            return true;
    }
    return false;
}

}  // namespace

struct WindowsWebView::Window {
    HWND frame = nullptr;
    std::unique_ptr<RuntimeMessage> message;
    std::unique_ptr<choc::ui::WebView> view;
    bool ready = false;
    uint32_t ticks = 0;
    std::string address;     // navigated once the view is ready
    std::string userDataFolder;
    std::function<void(const std::string&)> openAddress;
    bool parentScaleChanging = false;
    uint32_t widthBeforeParent = 0, heightBeforeParent = 0;
};

WindowsWebView::WindowsWebView(std::function<void(uint32_t, uint32_t)> resizeWindow,
                               std::function<void(std::string_view)> posted)
    : resizeWindow_(std::move(resizeWindow)), posted_(std::move(posted)) {}

WindowsWebView::~WindowsWebView() { close(); }

bool WindowsWebView::open(const WindowsWebViewOptions& options) {
    close();
    EditorWindowClass& windowClass = editorWindowClass();
    if (options.parentWindow == 0 || !windowClass.acquire()) return false;
    width_ = options.width;
    height_ = options.height;
    scale_ = options.scale > 0.0 ? options.scale : 1.0;
    auto window = std::make_unique<Window>();
    window->frame = CreateWindowExW(0, EditorWindowClass::NAME, L"Tolvane", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                    0, static_cast<int>(width_), static_cast<int>(height_),
                                    reinterpret_cast<HWND>(options.parentWindow), nullptr, windowClass.module(),
                                    nullptr);
    if (window->frame == nullptr) {
        windowClass.release();
        return false;
    }
    SetWindowLongPtrW(window->frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window->userDataFolder = options.userDataFolder;
    window->openAddress = options.openAddress;
    window_ = std::move(window);
    startView();
    return true;
}

void WindowsWebView::startView() {
    if (!runtimeInstalled()) {
        showRuntimeMessage();
        return;
    }
    choc::ui::WebView::Options viewOptions;
#ifndef NDEBUG
    viewOptions.enableDebugMode = true;  // the browser's developer tools, menu and keys, for debugging
#endif
    viewOptions.webviewIsReady = [this](choc::ui::WebView& view) {
        if (!window_ || window_->ready) return;
        window_->ready = true;
        view.bind(BINDING, [this](const choc::value::ValueView& args) -> choc::value::Value {
            if (args.isArray() && args.size() > 0 && args[0].isString()) posted_(args[0].getString());
            return {};
        });
        view.addInitScript(std::string("function postMessage(m){window.") + BINDING + "(String(m));}" +
                           PAGE_FRAMEWORK_FUNCTIONS);
        if (!window_->address.empty()) view.navigate(window_->address);
    };
    {
        ScopedUserDataFolder folder(window_->userDataFolder);
        window_->view = std::make_unique<choc::ui::WebView>(viewOptions);
    }
    if (!window_->view->loadedOK()) {
        showRuntimeMessage();
        return;
    }
    HWND viewWindow = static_cast<HWND>(window_->view->getViewHandle());
    SetWindowLongPtrW(viewWindow, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    SetParent(viewWindow, window_->frame);
    MoveWindow(viewWindow, 0, 0, static_cast<int>(width_), static_cast<int>(height_), TRUE);
}

void WindowsWebView::showRuntimeMessage() {
    if (!window_ || window_->message) return;
    window_->view.reset();
    window_->ready = false;
    window_->message = std::make_unique<RuntimeMessage>(window_->frame, editorWindowClass().module());
}

void WindowsWebView::retryStart() {
    if (!window_ || !window_->message) return;
    window_->message.reset();
    window_->ticks = 0;
    startView();
}

void WindowsWebView::openRuntimeDownload() {
    if (window_ && window_->openAddress) window_->openAddress(RuntimeMessage::address());
}

void WindowsWebView::layoutRuntimeMessage(int width, int height) {
    if (window_ && window_->message) window_->message->layout(width, height);
}

void WindowsWebView::close() {
    if (!window_) return;
    window_->view.reset();
    window_->message.reset();
    DestroyWindow(window_->frame);
    window_.reset();
    editorWindowClass().release();
}

void WindowsWebView::idle() {
    if (!window_ || window_->ready || window_->message) return;
    if (++window_->ticks >= START_TICKS) showRuntimeMessage();
}

void WindowsWebView::navigate(const std::string& address) {
    if (!window_) return;
    window_->address = address;
    if (window_->ready && window_->view) window_->view->navigate(address);
}

void WindowsWebView::evaluateScript(const std::string& script) {
    // before the view is ready the page has not loaded: the call is lost, as on every platform
    if (window_ && window_->ready && window_->view) window_->view->evaluateJavascript(script);
}

void WindowsWebView::setSize(uint32_t width, uint32_t height) {
    if (resizeWindow_) resizeWindow_(width, height);
    windowResized(width, height);
}

void WindowsWebView::windowResized(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    if (window_ && window_->frame != nullptr)
        SetWindowPos(window_->frame, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void WindowsWebView::scaleChanged(double scale) {
    if (!(scale > 0.0) || std::fabs(scale - scale_) < 1e-3) return;
    const double ratio = scale / scale_;
    scale_ = scale;
    const auto width = static_cast<uint32_t>(std::max(1L, std::lround(width_ * ratio)));
    const auto height = static_cast<uint32_t>(std::max(1L, std::lround(height_ * ratio)));
    if (width != width_ || height != height_) setSize(width, height);
}

void WindowsWebView::parentScaleChanging() {
    if (!window_) return;
    window_->parentScaleChanging = true;
    window_->widthBeforeParent = width_;
    window_->heightBeforeParent = height_;
}

void WindowsWebView::parentScaleChanged(double scale) {
    if (!window_) return;
    // a host that resized the editor itself (or told it the scale, which resizes it) has been followed
    const bool resizedMeanwhile = window_->parentScaleChanging &&
                                  (width_ != window_->widthBeforeParent || height_ != window_->heightBeforeParent);
    window_->parentScaleChanging = false;
    if (resizedMeanwhile) {
        if (scale > 0.0) scale_ = scale;
        return;
    }
    scaleChanged(scale);
}

bool WindowsWebView::showsPage() const { return window_ && window_->ready && window_->view; }

bool WindowsWebView::showsRuntimeMessage() const { return window_ && window_->message; }

uintptr_t WindowsWebView::windowHandle() const {
    return window_ ? reinterpret_cast<uintptr_t>(window_->frame) : 0;
}

}  // namespace tolvane
