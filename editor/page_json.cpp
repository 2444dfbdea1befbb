#include "editor/page_json.hpp"

#include <algorithm>

#include "editor/script_text.hpp"

namespace tolvane {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string windowHostJson(const MonitorSnapshot& s) {
    return "{\"rate\":" + shortNumberText(s.sampleRate) + ",\"bpm\":" + shortNumberText(s.tempo) +
           ",\"playing\":" + flag(s.hostPlaying) + "}";
}

namespace {

// [{"position":P,"amount":A,"segment":S},...] of the sounding voices, oldest first.
std::string voiceMarksJson(const MonitorSnapshot& s) {
    std::string out = "[";
    const int32_t count = std::clamp<int32_t>(s.voiceCount, 0, static_cast<int32_t>(s.voices.size()));
    for (int32_t v = 0; v < count; ++v) {
        const VoiceMark& mark = s.voices[static_cast<std::size_t>(v)];
        if (v > 0) out += ",";
        out += "{\"position\":" + shortNumberText(mark.position) + ",\"amount\":" + shortNumberText(mark.amount) +
               ",\"segment\":" + std::to_string(mark.segment) + "}";
    }
    return out + "]";
}

}  // namespace

std::string windowMonitorJson(const MonitorSnapshot& s) {
    return std::string("{\"playing\":") + flag(s.playing) + ",\"position\":" + shortNumberText(s.position) +
           ",\"amount\":" + shortNumberText(s.amount) + ",\"segment\":" + std::to_string(s.segment) +
           ",\"left\":" + shortNumberText(s.meterLeft) + ",\"right\":" + shortNumberText(s.meterRight) +
           ",\"input\":[" + shortNumberText(s.inputLeft) + "," + shortNumberText(s.inputRight) +
           "],\"recorded\":" + shortNumberText(s.recorded) + ",\"voices\":" + voiceMarksJson(s) + "}";
}

std::string micLevelJson(double left, double right, double recorded) {
    return "{\"input\":[" + shortNumberText(left) + "," + shortNumberText(right) +
           "],\"recorded\":" + shortNumberText(recorded) + "}";
}

std::string micDevicesJson(const std::vector<MicrophoneDevice>& devices) {
    std::string out = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i) out += ",";
        out += "{\"id\":" + quoted(devices[i].id) + ",\"name\":" + quoted(devices[i].name) + "}";
    }
    return out + "]";
}

}  // namespace tolvane
