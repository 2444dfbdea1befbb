// The drag on Windows: an OLE drag of one file (CF_HDROP) with copy as the only effect.
// DoDragDrop runs the system's modal drag loop and returns when the user drops or cancels.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>

#include "platform/file_drag.hpp"
#include "platform/ole_drag_objects_windows.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {

bool startFileDrag(const std::string& path) {
    std::wstring widePath;
    if (path.empty() || !toWindowsPath(path, widePath)) return false;
    // S_FALSE: OLE was already initialised on this thread; both need the matching uninitialise
    const HRESULT initialised = OleInitialize(nullptr);
    if (FAILED(initialised)) return false;
    IDataObject* data = makeFileDataObject(widePath);
    IDropSource* source = makeDragSource();
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    source->Release();
    data->Release();
    OleUninitialize();
    // the drop's outcome is the target's business; only a drag that could not run is a failure
    return result == DRAGDROP_S_DROP || result == DRAGDROP_S_CANCEL;
}

}  // namespace tolvane
