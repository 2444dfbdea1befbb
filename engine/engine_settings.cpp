#include "engine/engine_settings.hpp"

#include <algorithm>
#include <cmath>

#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"

namespace tolvane {
namespace {

constexpr double MIN_TRANSITION_LENGTH = 0.05;

// "param <key> <value>": an exact parameter symbol and a finite value; otherwise nothing.
void parseParamLine(std::string_view line, std::size_t pos, EngineSettings& settings) {
    std::string_view key;
    double value = 0.0;
    if (!readWord(line, pos, key) || !readDouble(line, pos, value)) return;
    const int index = paramIndexOfSymbol(key.data(), key.size());
    if (index < 0 || !std::isfinite(value)) return;
    settings.params[static_cast<std::size_t>(index)] = value;
}

// "source <start> <end> <loop> <gainFactor> <pitch>": all five or nothing.
bool parseSourceLine(std::string_view line, std::size_t pos, SourceSettings& source) {
    SourceSettings read;
    int32_t loop = 0;
    if (!readDouble(line, pos, read.start) || !readDouble(line, pos, read.end) || !readInt32(line, pos, loop) ||
        !readDouble(line, pos, read.gainFactor) || !readDouble(line, pos, read.pitch)) {
        return false;
    }
    read.loop = loop != 0;
    source = read;
    return true;
}

// "transition <length> <type> <table...>": length and type must read (a type that is not one
// of the types is taken as the nearest, so that a line never loses its curve nor hands its
// place to the next transition); the table takes up to TABLE_CAPACITY values and falls back
// to 0, 1 with fewer than two.
bool parseTransitionLine(std::string_view line, std::size_t pos, TransitionSettings& transition) {
    transition = TransitionSettings();
    double length = 0.0;
    double type = 0.0;
    if (!readDouble(line, pos, length) || !readDouble(line, pos, type)) return false;

    int32_t stored = 0;
    float value = 0.0f;
    while (stored < TABLE_CAPACITY && readFloat(line, pos, value)) {
        transition.table[static_cast<std::size_t>(stored++)] = value;
    }
    if (stored < 2) {
        transition = TransitionSettings();
    } else {
        transition.tableLength = stored;
    }
    transition.length = std::isnan(length) ? MIN_TRANSITION_LENGTH : std::max(length, MIN_TRANSITION_LENGTH);
    transition.type = static_cast<int32_t>(
        std::clamp(std::isnan(type) ? 0.0 : std::trunc(type), static_cast<double>(Crossfade), static_cast<double>(Rhythmic)));
    return true;
}

// "voices N", "bendRange S", "mpe 0|1", "glide MS": a finite number, clamped to the range; a
// voice count is rounded to the nearest whole number. Anything else leaves the value.
void parsePlayingLine(std::string_view word, std::string_view line, std::size_t pos, EngineSettings& settings) {
    double value = 0.0;
    if (!readDouble(line, pos, value) || !std::isfinite(value)) return;
    if (word == "voices") {
        settings.voices = static_cast<int32_t>(std::clamp(std::floor(value + 0.5), 1.0, static_cast<double>(MAX_VOICES)));
    } else if (word == "bendRange") {
        settings.bendRange = std::clamp(value, 0.0, MAX_BEND_RANGE);
    } else if (word == "mpe") {
        settings.mpe = value != 0.0;
    } else {
        settings.glide = std::clamp(value, 0.0, MAX_GLIDE_MS);
    }
}

}  // namespace

EngineSettings parseEngineSettings(std::string_view text) {
    EngineSettings settings;
    int32_t sourcesRead = 0;
    int32_t transitionsRead = 0;

    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        std::size_t pos = 0;
        std::string_view word;
        if (!readWord(line, pos, word)) continue;
        if (word == "param") {
            parseParamLine(line, pos, settings);
        } else if (word == "source") {
            if (sourcesRead < SLOT_COUNT &&
                parseSourceLine(line, pos, settings.sources[static_cast<std::size_t>(sourcesRead)])) {
                ++sourcesRead;
            }
        } else if (word == "transition") {
            if (transitionsRead < MAX_TRANSITIONS &&
                parseTransitionLine(line, pos, settings.transitions[static_cast<std::size_t>(transitionsRead)])) {
                ++transitionsRead;
            }
        } else if (word == "voices" || word == "bendRange" || word == "mpe" || word == "glide") {
            parsePlayingLine(word, line, pos, settings);
        }
    }

    settings.sourceCount = std::max<int32_t>(2, sourcesRead);
    settings.transitionCount = std::max<int32_t>(1, std::min(settings.sourceCount - 1, transitionsRead));
    return settings;
}

EngineSettings parseEngineSettingsState(std::string_view base64Value) {
    const std::string text = base64DecodeText(base64Value);
    const std::size_t zero = text.find('\0');
    return parseEngineSettings(std::string_view(text).substr(0, zero == std::string::npos ? text.size() : zero));
}

}  // namespace tolvane
