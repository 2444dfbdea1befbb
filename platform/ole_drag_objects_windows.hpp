#pragma once
// The two COM objects of a file drag on Windows: the drop source and the data object that
// offers one file as CF_HDROP. Each starts with one reference; Release frees it at zero.
#include <ole2.h>

#include <string>

namespace tolvane {

// Drop source: Escape cancels, the left button released drops. Editor thread.
IDropSource* makeDragSource();

// Data object with one full path (UTF-16) as CF_HDROP in global memory. Editor thread.
IDataObject* makeFileDataObject(const std::wstring& path);

}  // namespace tolvane
