#include "engine/parameters.hpp"

#include <cmath>
#include <cstring>

namespace tolvane {

double roundHalfAway(double value) { return std::round(value); }

double engineValueOf(int index, double value) {
    if (index < 0 || index >= PARAM_COUNT) return value;
    const ParamInfo& info = PARAMS[static_cast<std::size_t>(index)];
    switch (info.mapping) {
    case EngineMapping::AsIs:
        return value;
    case EngineMapping::InvertedToggle:
        return roundHalfAway(value) <= 0.0 ? 1.0 : 0.0;
    case EngineMapping::Toggle:
        return roundHalfAway(value) > 0.0 ? 1.0 : 0.0;
    case EngineMapping::ClampedChoice: {
        const double rounded = roundHalfAway(value);
        const double top = static_cast<double>(info.optionCount - 1);
        if (!(rounded >= 0.0)) return 0.0;  // not-a-number lands on the first option
        return rounded > top ? top : rounded;
    }
    }
    return value;
}

std::array<double, PARAM_COUNT> defaultEngineParams() {
    std::array<double, PARAM_COUNT> values{};
    for (int i = 0; i < PARAM_COUNT; ++i)
        values[static_cast<std::size_t>(i)] = engineValueOf(i, PARAMS[static_cast<std::size_t>(i)].defaultValue);
    return values;
}

int paramIndexOfSymbol(const char* symbol, std::size_t length) {
    for (int i = 0; i < PARAM_COUNT; ++i) {
        const char* s = PARAMS[static_cast<std::size_t>(i)].symbol;
        if (std::strlen(s) == length && std::memcmp(s, symbol, length) == 0) return i;
    }
    return -1;
}

}  // namespace tolvane
