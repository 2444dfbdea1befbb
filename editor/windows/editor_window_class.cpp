#include "editor/windows/editor_window_class.hpp"

namespace tolvane {
namespace {

HINSTANCE moduleHolding(WNDPROC procedure) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(procedure)), &module);
    return module;
}

}  // namespace

EditorWindowClass::EditorWindowClass(WNDPROC procedure) : procedure_(procedure), module_(moduleHolding(procedure)) {}

EditorWindowClass::~EditorWindowClass() {
    if (registered_) UnregisterClassW(NAME, module_);
}

bool EditorWindowClass::acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (module_ == nullptr) return false;
    if (!registered_) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure_;
        windowClass.hInstance = module_;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = NAME;
        // a class of this name under this module can only be ours (one that could not be
        // unregistered while a window of it was left): it has this procedure
        registered_ = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!registered_) return false;
    }
    ++windows_;
    return true;
}

void EditorWindowClass::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (windows_ == 0 || --windows_ > 0 || !registered_) return;
    // fails only while a window of the class is still there; the next acquire() then reuses it
    registered_ = UnregisterClassW(NAME, module_) == 0;
}

}  // namespace tolvane
