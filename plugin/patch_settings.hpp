#pragma once
// The patch rules the editor page follows, for the plug-in's factory programs and the
// command-line tools: normalising a patch, curve tables, the settings text a patch gives, the
// host values of its parameters and its length in beats. Values that are not
// numbers are read the way the page's script reads them (true is 1, null is 0, "2.5" is 2.5,
// "0x10" is 16, [3] is 3, other texts are not numbers), so both write the same settings text
// for the same patch.
#include <array>
#include <string>
#include <string_view>

#include "engine/parameters.hpp"

#include <nlohmann/json.hpp>

namespace tolvane {

using Json = nlohmann::json;

constexpr int CURVE_TABLE_SIZE = 257;
using CurveTable = std::array<float, CURVE_TABLE_SIZE>;

// Deepest nesting of arrays and objects a patch text may have; deeper texts are refused before
// they are parsed (copies and comparisons of a parsed value recurse once per level).
constexpr int MAX_JSON_DEPTH = 256;

// True when no array or object of the JSON text lies deeper than MAX_JSON_DEPTH (brackets inside
// strings do not count). Any thread.
bool withinJsonDepth(std::string_view text);

// The value as a number, as the page's Number() has it; not-a-number where it gives that. Any thread.
double numberOf(const Json& value);

// A text as the page's Number() reads it: blanks around it ignored, "" is 0, decimal numbers,
// "Infinity" with an optional sign, and unsigned "0x", "0o", "0b" integers; anything else is
// not a number. Any thread.
double numberOfText(std::string_view text);

// Shortest text that reads back to the same double, in the page's form ("0.5", "1e-7",
// "1.5e+21"); "0" for a value that is not finite. Any thread.
std::string numberText(double value);
// The same text, appended to `text`. Any thread.
void appendNumberText(std::string& text, double value);

// Fills what is missing: 2 to 8 sources, one transition fewer, a shared curve; clamps the play
// values the patch holds (voices 1..16 whole, bendRange 0..24, mpe a boolean, glide 0..2000). In
// place. Any thread.
void normalisePatch(Json& patch);

// The curve's value at x (0..1000); points as [x, y, bend]. Any thread.
double evaluateCurve(const Json& points, double x);

// 257 values of the curve smoothed by `smooth` (0..1); the default curve for fewer than 2 points. Any thread.
CurveTable curveTable(const Json& points, const Json& smooth);

// The engine settings text of a patch: the ten parameter lines, the play value lines (voices,
// bendRange, mpe, glide; always, a missing value as its default), the source and transition
// lines. The caller's patch is left unchanged. Any thread.
std::string patchSettingsText(const Json& patch);

// The ten parameter values of a patch as the host holds them: a missing key gives the default,
// a toggle 1 or 0, a list the position of its option (Timing's "Sync to song", value 1, is
// position 0), anything else the number (0 when it is not one). Any thread.
std::array<float, PARAM_COUNT> patchHostValues(const Json& patch);

// The patch's whole length in beats at a tempo (not above 20 counts as 20; 0 or not a number as 120). Any thread.
double patchTotalBeats(const Json& patch, double tempo);

}  // namespace tolvane
