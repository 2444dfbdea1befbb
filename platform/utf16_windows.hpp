#pragma once
// UTF-8 <-> UTF-16 for the Windows services: every file and shell call takes UTF-16.
#include <string>

namespace tolvane {

// UTF-8 to UTF-16; false (and empty output) for text that is not valid UTF-8 or holds a zero
// byte. Any thread.
bool toUtf16(const std::string& utf8, std::wstring& wide);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Any thread.
std::string toUtf8(const std::wstring& wide);
std::string toUtf8(const wchar_t* wide);

// A UTF-8 path in UTF-16 with every "/" turned into "\"; false as for toUtf16. Any thread.
bool toWindowsPath(const std::string& utf8, std::wstring& wide);

}  // namespace tolvane
