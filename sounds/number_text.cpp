/*
 * Turns text into numbers in two steps: a scan measures how far the number's characters reach,
 * then std::from_chars converts just that stretch. The scan accepts only signs, digits, a point
 * and an exponent, so words such as "inf" and "nan", which from_chars would take, never count as
 * numbers. The number readers set pos and value only after the conversion has succeeded, so a
 * caller can try another reader at the same place. The leading functions use the same scans but
 * give a value in every case.
 */
#include "sounds/number_text.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace tolvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos;
}

// Length of the decimal number at the start of text: [+-] digits [. digits] [e [+-] digits],
// with at least one digit before the exponent. 0 when none starts there.
std::size_t scanDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is looked at through j and joins the number only if a digit follows. "2e-3"
        // gives 4, but "2e" and "2e+" give 1, leaving the "e" to the next read.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

// True when a scanned decimal that does not fit lies below 1 in magnitude (it underflows)
// rather than above (it overflows).
bool isTinyDecimal(std::string_view number) {
    // Works out the power of ten of the first non-zero digit. "0.001e-400" has one integer digit
    // and its first non-zero digit at index 3, so -400 + 1 - 1 - 3 = -403 and it is tiny; "1e400"
    // gives 400 and is not.
    long exponent = 0;
    long integerDigits = 0;
    long firstNonZero = -1;
    long digitIndex = 0;
    bool fraction = false;
    std::size_t i = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.') {
            fraction = true;
        } else if (isDigit(c)) {
            if (!fraction) ++integerDigits;
            if (c != '0' && firstNonZero < 0) firstNonZero = digitIndex;
            ++digitIndex;
        } else if (c == 'e' || c == 'E') {
            break;
        }
    }
    if (i < number.size()) {
        ++i;
        bool negative = false;
        // Reading number[i] is within bounds because scanDecimal includes an "e" only together
        // with a digit after it.
        if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
        for (; i < number.size(); ++i) {
            // Digits stop counting once the exponent reaches 100000000, so it stays below
            // 1000000000 and fits even a 32-bit long.
            if (exponent < 100000000L) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    if (firstNonZero < 0) return true;
    return exponent + integerDigits - 1 - firstNonZero < 0;
}

template <typename Real>
bool readReal(std::string_view text, std::size_t& pos, Real& value) {
    const std::size_t start = skipBlanks(text, pos);
    // pos must not lie beyond the end of the text, or substr throws; exactly at the end is fine
    // and gives an empty rest.
    const std::string_view rest = text.substr(start);
    const std::size_t length = scanDecimal(rest);
    if (length == 0) return false;
    const std::string_view number = rest.substr(0, length);
    const bool negative = number[0] == '-';
    // from_chars understands a leading minus but not a plus, so the plus is stepped over.
    const std::size_t skip = (number[0] == '+') ? 1 : 0;
    Real parsed = 0;
    const auto result = std::from_chars(number.data() + skip, number.data() + length, parsed);
    // from_chars reports overflow and underflow with the same code and leaves parsed untouched, so
    // the text itself has to tell them apart. The zero keeps its sign: "-1e-400" becomes -0.0.
    if (result.ec == std::errc::result_out_of_range) {
        if (!isTinyDecimal(number)) return false;
        parsed = negative ? -Real(0) : Real(0);
    } else if (result.ec != std::errc() || result.ptr != number.data() + length) {
        return false;
    }
    value = parsed;
    pos = start + length;
    return true;
}

// Length of [+-] digits at the start of text, 0 when there are no digits.
std::size_t scanInteger(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t firstDigit = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i == firstDigit ? 0 : i;
}

}  // namespace

bool readDouble(std::string_view text, std::size_t& pos, double& value) { return readReal(text, pos, value); }

bool readFloat(std::string_view text, std::size_t& pos, float& value) { return readReal(text, pos, value); }

bool readInt32(std::string_view text, std::size_t& pos, int32_t& value) {
    const std::size_t start = skipBlanks(text, pos);
    const std::string_view rest = text.substr(start);
    const std::size_t length = scanInteger(rest);
    // The scan stops at the first non-digit, so "12.7" reads as 12 and leaves pos at the point.
    if (length == 0) return false;
    const std::size_t skip = (rest[0] == '+') ? 1 : 0;
    int32_t parsed = 0;
    const auto result = std::from_chars(rest.data() + skip, rest.data() + length, parsed);
    if (result.ec != std::errc() || result.ptr != rest.data() + length) return false;
    value = parsed;
    pos = start + length;
    return true;
}

bool readWord(std::string_view text, std::size_t& pos, std::string_view& word) {
    std::size_t start = skipBlanks(text, pos);
    std::size_t end = start;
    while (end < text.size() && !isBlank(text[end])) ++end;
    // Set before the check, so trailing white space is consumed even when no word follows. The
    // word is a view into text and lives only as long as the characters behind it.
    pos = end;
    if (end == start) return false;
    word = text.substr(start, end - start);
    return true;
}

double leadingDouble(std::string_view text) {
    std::size_t pos = 0;
    double value = 0.0;
    if (readDouble(text, pos, value)) return value;
    // Only a number too large for a double fails once it was scanned.
    const std::string_view rest = text.substr(skipBlanks(text, 0));
    if (scanDecimal(rest) == 0) return 0.0;
    return rest[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

int64_t leadingInt64(std::string_view text) {
    const std::string_view rest = text.substr(skipBlanks(text, 0));
    const std::size_t length = scanInteger(rest);
    if (length == 0) return 0;
    const std::size_t skip = (rest[0] == '+') ? 1 : 0;
    int64_t parsed = 0;
    const auto result = std::from_chars(rest.data() + skip, rest.data() + length, parsed);
    // Out of range can only mean too many digits here, so the sign alone picks the limit:
    // "-99999999999999999999" gives the minimum.
    if (result.ec == std::errc::result_out_of_range) {
        return rest[0] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return parsed;
}

}  // namespace tolvane
