#pragma once
// Texts that go into scripts the web view evaluates, and numbers written for the page.
#include <string>
#include <string_view>

namespace tolvane {

// The text as a double-quoted script string literal that evaluates to the same bytes: quote,
// backslash and control characters escaped, U+2028 and U+2029 as \u escapes and "</" as "<\/",
// so that no text can end the literal or the script. Any thread.
std::string scriptStringLiteral(std::string_view text);

// A number as printf "%.5g" writes it in the C locale; "0" when it is not finite. Any thread.
std::string shortNumberText(double value);

// A number as printf "%f" writes it in the C locale; "0" when it is not finite. Any thread.
std::string fixedNumberText(double value);

}  // namespace tolvane
