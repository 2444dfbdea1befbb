#include "platform/utf16_windows.hpp"

#include "platform/windows_api.hpp"

#include <cwchar>

namespace tolvane {

bool toUtf16(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    if (utf8.size() > 0x7fffffff || utf8.find('\0') != std::string::npos) return false;
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.resize(static_cast<std::size_t>(needed));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, &wide[0], needed) != needed) {
        wide.clear();
        return false;
    }
    return true;
}

std::string toUtf8(const std::wstring& wide) {
    if (wide.empty() || wide.size() > 0x7fffffff) return std::string();
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], needed, nullptr, nullptr);
    return utf8;
}

std::string toUtf8(const wchar_t* wide) { return wide ? toUtf8(std::wstring(wide)) : std::string(); }

bool toWindowsPath(const std::string& utf8, std::wstring& wide) {
    if (!toUtf16(utf8, wide)) return false;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return true;
}

}  // namespace tolvane
