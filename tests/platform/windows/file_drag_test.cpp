// The file drag through OLE: the drop source and CF_HDROP data object on their own, then a real
// DoDragDrop onto a window of this test (which needs an X display: run under Xvfb).
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file_drag.hpp"
#include "platform/ole_drag_objects_windows.hpp"
#include "tests/platform/windows/wine_test_support.hpp"

namespace tolvane {
namespace {

using namespace tolvane::testing;

FORMATETC fileListFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The bytes a data object gives for CF_HDROP; empty when it gives nothing.
std::vector<unsigned char> fileListBytes(IDataObject* data) {
    FORMATETC format = fileListFormat();
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return {};
    std::vector<unsigned char> bytes;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
        const SIZE_T size = GlobalSize(medium.hGlobal);
        const auto* memory = static_cast<const unsigned char*>(GlobalLock(medium.hGlobal));
        if (memory) bytes.assign(memory, memory + size);
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return bytes;
}

// DROPFILES: files offset 20, point (0, 0), fNC 0, fWide 1, then the UTF-16 path, a zero ending
// it and a zero ending the list.
std::vector<unsigned char> expectedFileList(const std::wstring& path) {
    std::vector<unsigned char> bytes(20 + 2 * path.size() + 4, 0);
    bytes[0] = 20;
    bytes[16] = 1;
    std::memcpy(bytes.data() + 20, path.data(), 2 * path.size());
    return bytes;
}

TEST(WindowsDragObjects, TheDropSourceDropsOnReleaseAndCancelsOnEscape) {
    IDropSource* source = makeDragSource();
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_SHIFT), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON), DRAGDROP_S_DROP);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(source->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(source->Release(), 0u);
}

TEST(WindowsDragObjects, TheDataObjectOffersOnlyTheFileList) {
    const std::wstring path = L"C:\\Temp\\Tolvane Drag\\" + NON_ASCII_WIDE + L".wav";
    IDataObject* data = makeFileDataObject(path);
    EXPECT_EQ(fileListBytes(data), expectedFileList(path));

    FORMATETC format = fileListFormat();
    EXPECT_EQ(data->QueryGetData(&format), S_OK);
    FORMATETC text = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC onDisk = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
    FORMATETC thumbnail = {CF_HDROP, nullptr, DVASPECT_THUMBNAIL, -1, TYMED_HGLOBAL};
    for (FORMATETC* refused : {&text, &onDisk, &thumbnail}) {
        STGMEDIUM medium{};
        EXPECT_EQ(data->QueryGetData(refused), DV_E_FORMATETC);
        EXPECT_EQ(data->GetData(refused, &medium), DV_E_FORMATETC);
    }

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC listed[2] = {};
    ULONG count = 0;
    formats->Next(2, listed, &count);
    formats->Release();
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(listed[0].cfFormat, CF_HDROP);
    EXPECT_EQ(listed[0].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    EXPECT_EQ(data->DAdvise(&format, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data->Release(), 0u);
}

// A window of this test that accepts the drop and keeps the CF_HDROP bytes it was given. On
// the first DragOver it lets go of the left button, as a user would over a host's track.
class DropWindow : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        ++enters;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        if (++overs == 1) releaseButton();
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        dropped = fileListBytes(data);
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    static void pressButton(bool down) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        SendInput(1, &input, sizeof input);
    }
    static void releaseButton() { pressButton(false); }

    int enters = 0, overs = 0;
    std::vector<unsigned char> dropped;
};

void pumpMessages(int rounds) {
    MSG message;
    for (int i = 0; i < rounds; ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
}

// A desktop of this process's own: wine draws a desktop with the display of the process that
// first uses it, and the default desktop may belong to a test process without one.
void useOwnDesktop() {
    const std::wstring name = L"TolvaneDrag" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(desktop, nullptr);
    ASSERT_TRUE(SetThreadDesktop(desktop));
}

TEST(WindowsFileDrag, DoDragDropHandsTheFileToTheWindowUnderTheMouse) {
    useOwnDesktop();
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TolvaneDropTest";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(WS_EX_TOPMOST, L"TolvaneDropTest", L"drop", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                                        300, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr) << "no display: run under Xvfb";
    DropWindow target;
    ASSERT_EQ(RegisterDragDrop(window, &target), S_OK);
    SetCursorPos(150, 150);
    pumpMessages(20);

    const std::string path = "C:\\users\\Public\\Tolvane Drag\\" + NON_ASCII + ".wav";
    DropWindow::pressButton(true);  // the drag starts while the page still sees the button held
    pumpMessages(5);
    EXPECT_TRUE(startFileDrag(path));  // returns when the drop has ended
    DropWindow::releaseButton();

    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(target.dropped, expectedFileList(wide(path)));
    std::printf("drag: %d enter, %d over, %zu bytes dropped\n", target.enters, target.overs, target.dropped.size());
    RevokeDragDrop(window);
    DestroyWindow(window);
    OleUninitialize();
}

TEST(WindowsFileDrag, AnEmptyPathStartsNoDrag) { EXPECT_FALSE(startFileDrag("")); }

}  // namespace
}  // namespace tolvane
