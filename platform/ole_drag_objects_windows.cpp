/*
 * Implements both sides of dragging one file out of the program through OLE. While the drag runs,
 * OLE asks the drop source whether to go on, and a drop target asks the data object whether it has
 * a usable format and then for the data. isFileListRequest decides both of those answers, so
 * GetData and QueryGetData agree on formats. The classes share no state; each lives by its own
 * reference count, and the private destructors leave deletion to Release.
 */
#include "platform/ole_drag_objects_windows.hpp"

#include <shlobj.h>
#include <shellapi.h>

#include <cstring>

namespace tolvane {
namespace {

class DragSource final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
            *object = static_cast<IDropSource*>(this);
            // The pointer handed out carries its own reference, which the caller must give back
            // with Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because references_ is gone once the object deletes
        // itself.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // Escape is tested first, so it cancels even if the button went up at the same moment.
    // keyState is a bit mask: MK_LBUTTON | MK_CONTROL (9) continues the drag, MK_CONTROL alone (8)
    // drops.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
        if (escapePressed) return DRAGDROP_S_CANCEL;
        if ((keyState & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ~DragSource() = default;
    LONG references_ = 1;
};

// The one format offered.
FORMATETC fileListFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// tymed is a mask of the media the caller can take, so TYMED_HGLOBAL | TYMED_ISTREAM (5) passes as
// well as TYMED_HGLOBAL alone (1).
bool isFileListRequest(const FORMATETC* format) {
    return format != nullptr && format->cfFormat == CF_HDROP && format->dwAspect == DVASPECT_CONTENT &&
           (format->tymed & TYMED_HGLOBAL) != 0;
}

class FileData final : public IDataObject {
public:
    explicit FileData(std::wstring path) : path_(std::move(path)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!isFileListRequest(format)) return DV_E_FORMATETC;
        if (medium == nullptr) return E_POINTER;
        // DROPFILES, the path, its terminating zero and the list's terminating zero
        const SIZE_T bytes = sizeof(DROPFILES) + (path_.size() + 2) * sizeof(wchar_t);
        // For an 8-character path this is 20 + (8 + 2) * 2 = 40 bytes; the copy below fills 16 of
        // the last 20, and the zeroed remainder supplies both terminators.
        const HGLOBAL memory = GlobalAlloc(GHND, bytes);  // movable, zero-filled
        if (memory == nullptr) return E_OUTOFMEMORY;
        auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
        if (header == nullptr) {
            GlobalFree(memory);
            return E_OUTOFMEMORY;
        }
        // pFiles is the offset from the start of the block to the path, which follows the header
        // directly; fWide marks it as UTF-16.
        header->pFiles = sizeof(DROPFILES);
        header->pt.x = 0;
        header->pt.y = 0;
        header->fNC = FALSE;
        header->fWide = TRUE;
        std::memcpy(header + 1, path_.data(), path_.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no release object set, the receiver owns the block and frees it through
        // ReleaseStgMedium, so each call must allocate a new one.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return isFileListRequest(format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out != nullptr) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC offered = fileListFormat();
        return SHCreateStdEnumFmtEtc(1, &offered, formats);
    }
    // path_ keeps its value from construction on, so there is no change to notify anyone of.
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~FileData() = default;
    LONG references_ = 1;
    std::wstring path_;
};

}  // namespace

IDropSource* makeDragSource() { return new DragSource(); }

IDataObject* makeFileDataObject(const std::wstring& path) { return new FileData(path); }

}  // namespace tolvane
