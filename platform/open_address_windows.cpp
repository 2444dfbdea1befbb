// Opens an address through the shell's "open" verb, which shows it in the default browser.
#include "platform/windows_api.hpp"
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "platform/open_address.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {

bool openAddressInBrowser(const std::string& address) {
    std::wstring wide;
    if (address.empty() || !toUtf16(address, wide)) return false;
    // the shell may hand the address to extensions that need COM on this thread
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
    return reinterpret_cast<std::intptr_t>(result) > 32;  // 32 and below are error codes
}

}  // namespace tolvane
