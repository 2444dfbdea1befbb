#include "plugin/patch_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tolvane {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

struct ParamDefault {
    const char* key;
    double value;
    bool toggle;
};

constexpr ParamDefault PARAM_DEFAULTS[] = {
    {"morph", 0, false},   {"sync", 1, false},    {"playMode", 0, false}, {"lengthUnit", 0, false},
    {"keysTranspose", 1, true}, {"attack", 5, false}, {"release", 250, false}, {"mix", 1, false},
    {"width", 1, false},   {"outputLevel", 0, false},
};

// The option values of the page's list parameters, in list order; a host value is a position here.
struct ListOptions {
    int index;
    std::array<double, 3> values;
    int count;
};

constexpr ListOptions LIST_OPTIONS[] = {
    {ParamSync, {1, 0, 0}, 2},
    {ParamPlayMode, {0, 1, 2}, 3},
    {ParamLengthUnit, {0, 1, 0}, 2},
};

// The patch's play values, in the order of their settings lines: what any JSON value stands for
// (read as a number first, as the page reads it), and the default of a missing one.
struct PlayValue {
    const char* key;
    double (*reading)(double number);
    bool toggle;
};

double clampTo(double value, double low, double high) { return std::min(high, std::max(low, value)); }

constexpr PlayValue PLAY_VALUES[] = {
    {"voices", [](double n) { return std::isnan(n) ? 1.0 : std::floor(clampTo(n, 1.0, 16.0) + 0.5); }, false},
    {"bendRange", [](double n) { return std::isnan(n) ? 2.0 : clampTo(n, 0.0, 24.0); }, false},
    {"mpe", [](double n) { return n != 0.0 && !std::isnan(n) ? 1.0 : 0.0; }, true},
    {"glide", [](double n) { return std::isnan(n) ? 0.0 : clampTo(n, 0.0, 2000.0); }, false},
};

// A play value as it reads; a missing one is its reading's default (that of not-a-number, or of
// false for MPE).
double playValueOf(const Json& patch, const PlayValue& play) {
    const auto found = patch.find(play.key);
    if (found == patch.end()) return play.reading(play.toggle ? 0.0 : NOT_A_NUMBER);
    return play.reading(numberOf(*found));
}

Json defaultCurve() { return Json::array({Json::array({0, 0, 0}), Json::array({1000, 1, 0})}); }

Json defaultSource() {
    return Json{{"sample", nullptr}, {"start", 0}, {"end", 1}, {"loop", true}, {"gain", 0}, {"pitch", 0}};
}

Json defaultTransition() { return Json{{"length", 4}, {"type", 0}, {"smooth", 0.2}, {"curve", nullptr}}; }

void fillMissing(Json& record, const Json& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (!record.contains(it.key())) record[it.key()] = it.value();
}

// The page's truth of a value: false, 0, not-a-number, "" and null are false.
bool truthOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_null()) return false;
    if (value.is_number()) {
        const double number = value.get<double>();
        return number != 0.0 && !std::isnan(number);
    }
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return true;
}

double orZero(const Json& value) {
    const double number = numberOf(value);
    return std::isnan(number) ? 0.0 : number;
}

double clampShare(double value) { return std::isnan(value) ? value : std::min(1.0, std::max(0.0, value)); }

double transitionLength(const Json& transition) {
    const double length = numberOf(transition.value("length", Json()));
    return std::max(0.05, (std::isnan(length) || length == 0.0) ? 1.0 : length);
}

// Element k of a curve point as a number. A point that is not a list has no numbers; a bend
// that is missing or not a number is 0.
double pointValue(const Json& point, std::size_t k) {
    if (!point.is_array() || k >= point.size()) return k == 2 ? 0.0 : NOT_A_NUMBER;
    const double value = numberOf(point[k]);
    return k == 2 && std::isnan(value) ? 0.0 : value;
}

double bent(double g, double bend) {
    if (std::fabs(bend) < 0.001) return g;
    const double p = 1.0 + 4.0 * std::fabs(bend);
    return bend > 0.0 ? std::pow(g, p) : 1.0 - std::pow(1.0 - g, p);
}

// A curve point's numbers (x, y, bend), read once from the patch.
using CurvePoint = std::array<double, 3>;

std::vector<CurvePoint> curvePoints(const Json& points) {
    std::vector<CurvePoint> out;
    out.reserve(points.size());
    for (const Json& point : points) out.push_back({pointValue(point, 0), pointValue(point, 1), pointValue(point, 2)});
    return out;
}

double evaluatePoints(const std::vector<CurvePoint>& points, double x) {
    if (x <= points[0][0]) return points[0][1];
    for (std::size_t n = 1; n < points.size(); ++n) {
        const double x1 = points[n][0];
        if (x <= x1) {
            const double x0 = points[n - 1][0];
            const double y0 = points[n - 1][1];
            const double g = (x - x0) / std::max(1.0, x1 - x0);
            return y0 + (points[n][1] - y0) * bent(g, points[n - 1][2]);
        }
    }
    return points.back()[1];
}

}  // namespace

bool withinJsonDepth(std::string_view text) {
    int depth = 0;
    bool inText = false, escaped = false;
    for (const char c : text) {
        if (inText) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

double numberOfText(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return 0.0;
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    if (text == "Infinity" || text == "+Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();

    // Integers with a radix prefix: no sign, at least one digit.
    if (text.size() > 2 && text[0] == '0') {
        const char kind = static_cast<char>(text[1] | 0x20);
        const int radix = kind == 'x' ? 16 : kind == 'o' ? 8 : kind == 'b' ? 2 : 0;
        if (radix != 0) {
            double value = 0.0;
            for (const char c : text.substr(2)) {
                const int lower = c | 0x20;
                const int digit = c >= '0' && c <= '9' ? c - '0' : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : 99;
                if (digit >= radix) return NOT_A_NUMBER;
                value = value * radix + digit;
            }
            // hexadecimal through strtod, which rounds long ones correctly
            return radix == 16 ? std::strtod(std::string(text).c_str(), nullptr) : value;
        }
    }

    // A decimal number: [sign] digits [. digits] [e [sign] digits], with digits on at least one
    // side of the point. Checked by hand: the text can be very long.
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return NOT_A_NUMBER;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
        if (exponentDigits == 0) return NOT_A_NUMBER;
    }
    if (i != text.size()) return NOT_A_NUMBER;
    return std::strtod(std::string(text).c_str(), nullptr);
}

double numberOf(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_null()) return 0.0;
    if (value.is_string()) return numberOfText(value.get_ref<const std::string&>());
    if (value.is_array()) {
        // The page reads a list through its text, its entries joined by ",": [] is "" (0), [3]
        // is "3", [[2]] is "2", [null] is "" (0); two or more entries always give a ",".
        if (value.empty()) return 0.0;
        if (value.size() > 1) return NOT_A_NUMBER;
        const Json& only = value[0];
        if (only.is_boolean()) return NOT_A_NUMBER;  // "true", "false"
        return numberOf(only);
    }
    return NOT_A_NUMBER;  // an object reads as "[object Object]"
}

// Appends the text the page's String(value) gives, without temporary strings: program loads write
// thousands of these.
void appendNumberText(std::string& text, double value) {
    if (!std::isfinite(value) || value == 0.0) {
        text += '0';
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* const end = result.ptr;  // [-]d[.ddd]e(+|-)xx
    const bool negative = buffer[0] == '-';
    const char* const e = std::find(static_cast<const char*>(buffer), end, 'e');
    char digits[32];
    int k = 0;
    for (const char* c = buffer + (negative ? 1 : 0); c < e; ++c)
        if (*c != '.') digits[k++] = *c;
    int exponent = 0;
    for (const char* c = e + 2; c < end; ++c) exponent = exponent * 10 + (*c - '0');
    if (e[1] == '-') exponent = -exponent;
    const int n = exponent + 1;  // the decimal point sits after n digits

    if (negative) text += '-';
    if (k <= n && n <= 21) {
        text.append(digits, static_cast<std::size_t>(k));
        text.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        text.append(digits, static_cast<std::size_t>(n));
        text += '.';
        text.append(digits + n, static_cast<std::size_t>(k - n));
    } else if (-6 < n && n <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-n), '0');
        text.append(digits, static_cast<std::size_t>(k));
    } else {
        text += digits[0];
        if (k > 1) {
            text += '.';
            text.append(digits + 1, static_cast<std::size_t>(k - 1));
        }
        text += n - 1 < 0 ? "e-" : "e+";
        char power[8];
        const auto written = std::to_chars(power, power + sizeof power, std::abs(n - 1));
        text.append(power, written.ptr);
    }
}

std::string numberText(double value) {
    std::string text;
    appendNumberText(text, value);
    return text;
}

void normalisePatch(Json& patch) {
    if (!patch.is_object()) patch = Json::object();
    Json& sources = patch["sources"];
    if (!sources.is_array()) sources = Json::array();
    while (sources.size() < 2) sources.push_back(defaultSource());
    while (sources.size() > 8) sources.erase(sources.end() - 1);
    for (Json& source : sources) {
        if (source.is_object()) fillMissing(source, defaultSource());
        else source = defaultSource();
    }

    Json& transitions = patch["transitions"];
    if (!transitions.is_array()) transitions = Json::array();
    const std::size_t wanted = sources.size() - 1;
    while (transitions.size() < wanted)
        transitions.push_back(transitions.empty() ? defaultTransition() : Json(transitions.back()));
    while (transitions.size() > wanted) transitions.erase(transitions.end() - 1);
    for (Json& transition : transitions) {
        if (transition.is_object()) fillMissing(transition, defaultTransition());
        else transition = defaultTransition();
    }

    Json& allCurve = patch["allCurve"];
    if (!allCurve.is_array() || allCurve.size() < 2) allCurve = defaultCurve();

    for (const PlayValue& play : PLAY_VALUES) {
        if (!patch.contains(play.key)) continue;
        const double value = playValueOf(patch, play);
        if (play.toggle) patch[play.key] = value != 0.0;
        else if (value == std::floor(value)) patch[play.key] = static_cast<int>(value);  // all are within int
        else patch[play.key] = value;
    }
}

double evaluateCurve(const Json& points, double x) {
    if (!points.is_array() || points.empty()) return NOT_A_NUMBER;
    return evaluatePoints(curvePoints(points), x);
}

CurveTable curveTable(const Json& points, const Json& smooth) {
    const std::vector<CurvePoint> curve = curvePoints(points.is_array() && points.size() >= 2 ? points : defaultCurve());
    std::array<float, 1025> fine{};
    for (int i = 0; i <= 1024; ++i) fine[static_cast<std::size_t>(i)] = static_cast<float>(evaluatePoints(curve, i / 1024.0 * 1000.0));

    const double share = numberOf(smooth);
    const double radius = std::min(1.0, std::max(0.0, std::isnan(share) ? 0.0 : share)) * 0.15 * 1024.0;
    CurveTable table{};
    if (radius < 1.0) {
        for (int k = 0; k < CURVE_TABLE_SIZE; ++k) table[static_cast<std::size_t>(k)] = fine[static_cast<std::size_t>(4 * k)];
        return table;
    }
    // Each window's sum from running sums: sums[i] holds the first i finite fine values added up,
    // unfinite[i] counts the others among them. A window holding one that is not finite (a point
    // without a number) is added up value by value, so that it alone reads NaN or infinite and the
    // windows after it keep their values.
    std::array<double, 1026> sums{};
    std::array<int, 1026> unfinite{};
    for (std::size_t i = 0; i <= 1024; ++i) {
        const bool finite = std::isfinite(fine[i]);
        sums[i + 1] = sums[i] + (finite ? fine[i] : 0.0);
        unfinite[i + 1] = unfinite[i] + (finite ? 0 : 1);
    }
    for (int k = 0; k < CURVE_TABLE_SIZE; ++k) {
        const int centre = 4 * k;
        const std::size_t low = static_cast<std::size_t>(std::max(0, static_cast<int>(std::floor(centre - radius + 0.5))));
        const std::size_t high = static_cast<std::size_t>(std::min(1024, static_cast<int>(std::floor(centre + radius + 0.5))));
        double sum = sums[high + 1] - sums[low];
        if (unfinite[high + 1] != unfinite[low]) {
            sum = 0.0;
            for (std::size_t i = low; i <= high; ++i) sum += fine[i];
        }
        table[static_cast<std::size_t>(k)] = static_cast<float>(sum / static_cast<double>(high - low + 1));
    }
    return table;
}

std::string patchSettingsText(const Json& input) {
    const Json noPatch = Json::object();
    const Json& original = input.is_object() ? input : noPatch;
    std::string text;
    text.reserve(4096);
    for (const ParamDefault& param : PARAM_DEFAULTS) {
        const auto found = original.find(param.key);
        const Json value = found != original.end() ? *found : Json(param.value);
        text += "param ";
        text += param.key;
        text += ' ';
        if (param.toggle) text += truthOf(value) ? '1' : '0';
        else appendNumberText(text, orZero(value));
        text += '\n';
    }

    Json patch = original;
    normalisePatch(patch);
    for (const PlayValue& play : PLAY_VALUES) {
        text += play.key;
        text += ' ';
        appendNumberText(text, playValueOf(patch, play));
        text += '\n';
    }
    for (const Json& source : patch["sources"]) {
        const double start = clampShare(orZero(source["start"]));
        const double end = clampShare(numberOf(source["end"]));
        const bool loop = !(source["loop"].is_boolean() && !source["loop"].get<bool>());
        const double gain = std::pow(10.0, orZero(source["gain"]) / 20.0);
        text += "source ";
        appendNumberText(text, start);
        text += ' ';
        appendNumberText(text, end);
        text += loop ? " 1 " : " 0 ";
        appendNumberText(text, gain);
        text += ' ';
        appendNumberText(text, orZero(source["pitch"]));
        text += '\n';
    }
    for (const Json& transition : patch["transitions"]) {
        const Json& own = transition["curve"];
        const CurveTable table = curveTable(own.is_array() ? own : patch["allCurve"], transition["smooth"]);
        text += "transition ";
        appendNumberText(text, transitionLength(transition));
        text += ' ';
        appendNumberText(text, orZero(transition["type"]));
        for (float value : table) {
            text += ' ';
            appendNumberText(text, static_cast<double>(value));
        }
        text += '\n';
    }
    text.pop_back();  // no line feed after the last line
    return text;
}

std::array<float, PARAM_COUNT> patchHostValues(const Json& input) {
    const Json patch = input.is_object() ? input : Json::object();
    std::array<float, PARAM_COUNT> values{};
    for (int index = 0; index < PARAM_COUNT; ++index) {
        const ParamDefault& param = PARAM_DEFAULTS[index];
        const Json value = patch.contains(param.key) ? patch[param.key] : Json(param.value);
        double host = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : orZero(value);
        for (const ListOptions& list : LIST_OPTIONS) {
            if (list.index != index) continue;
            int position = 0;
            for (int k = 0; k < list.count; ++k) {
                if (std::fabs(host - list.values[static_cast<std::size_t>(k)]) <= 1e-4) {
                    position = k;
                    break;
                }
            }
            host = position;
        }
        values[static_cast<std::size_t>(index)] = static_cast<float>(host);
    }
    return values;
}

double patchTotalBeats(const Json& input, double tempo) {
    Json patch = input.is_object() ? input : Json::object();
    normalisePatch(patch);
    const double bpm = std::max(20.0, (std::isnan(tempo) || tempo == 0.0) ? 120.0 : tempo);
    const bool seconds = patch.contains("lengthUnit") && numberOf(patch["lengthUnit"]) == 1.0;
    double total = 0.0;
    for (const Json& transition : patch["transitions"]) {
        const double length = transitionLength(transition);
        total += seconds ? length : length * 4.0 * 60.0 / bpm;
    }
    return total * bpm / 60.0;
}

}  // namespace tolvane
