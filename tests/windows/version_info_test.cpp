// Reads the version resources of Windows binaries back the way Explorer's Details and hosts do
// (GetFileVersionInfoW, VerQueryValueW): the fixed version numbers and the strings of the
// product, its maker and the file.
// usage: version_info_test VERSION FILE...   (VERSION: three numbers, e.g. 0.2.2)
#include "platform/windows_api.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "loader_checks.hpp"

using namespace tolvane::loader;

namespace {

std::wstring widened(const char* text) {
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

std::string narrowed(const std::wstring& wide) {
    std::string text(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

void checkFile(const std::string& version, const char* path) {
    const std::wstring file = widened(path);
    const std::string name = path;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<unsigned char> data(size);
    const bool read = size > 0 && GetFileVersionInfoW(file.c_str(), 0, size, data.data());
    check(read, name + ": has a version resource");
    if (!read) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    const bool hasFixed = VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                          length >= sizeof(VS_FIXEDFILEINFO);
    unsigned numbers[3] = {};
    std::sscanf(version.c_str(), "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]);
    check(hasFixed && fixed->dwFileVersionMS == ((numbers[0] << 16) | numbers[1]) &&
              fixed->dwFileVersionLS == (numbers[2] << 16) && fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
              fixed->dwProductVersionLS == fixed->dwFileVersionLS,
          name + ": file and product version " + version + ".0");

    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    const bool translated = VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                                           reinterpret_cast<void**>(&translation), &length) &&
                            length >= sizeof(Translation);
    check(translated, name + ": names its language");
    if (!translated) return;
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    const auto text = [&](const wchar_t* key) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring query = std::wstring(block) + key;
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars) || value == nullptr)
            return std::string("(none)");
        return narrowed(value);
    };
    enum Match { EXACTLY, STARTS, ANY_TEXT };
    const struct {
        const wchar_t* key;
        std::string expected;
        Match match;
    } strings[] = {
        {L"ProductName", "Tolvane", EXACTLY},
        {L"CompanyName", "Quendal", EXACTLY},
        {L"ProductVersion", version, EXACTLY},
        {L"FileVersion", version, EXACTLY},
        {L"FileDescription", "", ANY_TEXT},
        {L"LegalCopyright", "Copyright \xC2\xA9 ", STARTS},
    };
    for (const auto& entry : strings) {
        const std::string got = text(entry.key);
        const bool ok = entry.match == EXACTLY ? got == entry.expected
                        : entry.match == STARTS ? got.rfind(entry.expected, 0) == 0
                                                : got != "(none)" && !got.empty();
        check(ok, name + ": " + narrowed(entry.key) + " \"" + got + "\"");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VERSION FILE...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) checkFile(argv[1], argv[i]);
    std::printf("%s\n", failures() == 0 ? "version resources: all checks passed" : "version resources: checks failed");
    return failures() == 0 ? 0 : 1;
}
