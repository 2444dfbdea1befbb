#pragma once
// Numbers in texts read the way the classic C locale reads them ("." as decimal point),
// whatever locale the process runs in.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane {

// True for the bytes the C library counts as white space (blank, \t, \n, \v, \f, \r). Any thread.
constexpr bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The readers below skip white space at pos, then read the longest number that starts there
// and move pos just past it, the way a text stream reads one value. They return false, with
// pos and value unchanged, when no number starts there or it does not fit the type.

// Reads a decimal number ("-1.5", "2e-3", ".5"); a value too small to represent becomes 0. Any thread.
bool readDouble(std::string_view text, std::size_t& pos, double& value);

// As readDouble, for a 32-bit float. Any thread.
bool readFloat(std::string_view text, std::size_t& pos, float& value);

// Reads a decimal integer with an optional sign. Any thread.
bool readInt32(std::string_view text, std::size_t& pos, int32_t& value);

// Reads the next run of non-blank bytes; false at the end of the text. Any thread.
bool readWord(std::string_view text, std::size_t& pos, std::string_view& word);

// The decimal number at the start of the text after white space, as strtod reads it:
// 0 when there is none, an infinity when it is too large. Any thread.
double leadingDouble(std::string_view text);

// The integer at the start of the text after white space, as strtoll reads it: 0 when
// there is none, saturated at the limits of the type. Any thread.
int64_t leadingInt64(std::string_view text);

}  // namespace tolvane
