#pragma once
// The editor's window class. It belongs to the module (the plug-in DLL) that holds its window
// procedure, not to the host's program: two plug-in DLLs in one host (the VST3 and the CLAP)
// each have their own, and none outlives its DLL. It is registered while an editor window of
// the module is open, unregistered when the last one closes, and at the latest when the DLL
// unloads.
#include "platform/windows_api.hpp"

#include <mutex>

namespace tolvane {

class EditorWindowClass {
public:
    static constexpr const wchar_t* NAME = L"TolvaneEditorWindow";

    explicit EditorWindowClass(WNDPROC procedure);
    // The DLL unloads: a class still registered goes now. Any thread.
    ~EditorWindowClass();
    EditorWindowClass(const EditorWindowClass&) = delete;
    EditorWindowClass& operator=(const EditorWindowClass&) = delete;

    // One more window is about to be made: registers the class for the first. False when the
    // class cannot be registered. Editor thread.
    bool acquire();
    // A window made after acquire() is gone: the last one unregisters the class. Editor thread.
    void release();
    // The module that holds the window procedure: the instance to make windows with. Any thread.
    HINSTANCE module() const { return module_; }

private:
    WNDPROC procedure_;
    HINSTANCE module_ = nullptr;
    std::mutex mutex_;
    int windows_ = 0;
    bool registered_ = false;
};

}  // namespace tolvane
