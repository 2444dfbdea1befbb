/*
 * Converts a sound to and from one block of bytes and passes that block to the data file
 * functions. Writing builds the header first and appends the samples; parsing cuts off the header
 * lines, checks that the remaining bytes match the frame count exactly, and only then copies
 * samples. Both directions check the id before a file is touched, because it becomes part of the
 * file name.
 */
#include "sounds/preset_sample_file.hpp"

#include <cmath>
#include <string_view>
#include <vector>

#include "sounds/base64.hpp"
#include "sounds/data_files.hpp"
#include "sounds/number_text.hpp"
#include "sounds/sample_bytes.hpp"

namespace tolvane {
namespace {

constexpr std::size_t MAX_ID_LENGTH = 100;
constexpr int HEADER_LINES = 5;

// No dot, slash or backslash passes, so an id stays a single plain part of the file name.
bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The rate rounded half away from zero, in decimal; "0" for a rate no integer can hold.
std::string rateHeaderText(double rate) {
    const double rounded = std::round(rate);
    // Written as a negated comparison so that not-a-number also ends here. The limit lies below
    // 2^63 (about 9.22e18), which keeps the cast defined. A "0" rate is refused when the file is
    // parsed.
    if (!(std::fabs(rounded) < 9.0e18)) return "0";
    return std::to_string(static_cast<long long>(rounded));
}

}  // namespace

bool isPresetSampleId(const std::string& id) {
    if (id.empty() || id.size() > MAX_ID_LENGTH) return false;
    for (const char c : id) {
        if (!isIdCharacter(c)) return false;
    }
    return true;
}

std::string presetSampleFileName(const std::string& id) { return "preset-sample-" + id + ".bin"; }

std::string presetSampleFileContent(const SoundData& sound) {
    if (!isPresetSampleId(sound.id) || sound.left.empty()) return std::string();
    const bool stereo = !sound.right.empty();
    std::string content = "SDS1\n";
    content += rateHeaderText(sound.sampleRate);
    content += stereo ? "\n2\n" : "\n1\n";
    content += std::to_string(sound.left.size());
    content += '\n';
    // The base64 alphabet has no line feed, so one inside the name cannot end this header line
    // early.
    content += base64Encode(sound.name);
    content += '\n';
    content.reserve(content.size() + sound.left.size() * (stereo ? 8 : 4));
    appendSampleBytes(sound.left, content);
    if (stereo) appendSampleBytes(sound.right, content);
    return content;
}

bool parsePresetSampleFile(const std::string& id, const uint8_t* data, std::size_t size, SoundData& sound) {
    if (!isPresetSampleId(id)) return false;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string_view lines[HEADER_LINES];
    std::size_t pos = 0;
    for (auto& line : lines) {
        const std::size_t end = text.find('\n', pos);
        // Every header line needs its line feed, the fifth included. Empty content, with a null
        // data pointer or not, also ends here.
        if (end == std::string_view::npos) return false;
        line = text.substr(pos, end - pos);
        pos = end + 1;
    }
    if (lines[0] != "SDS1") return false;

    const int64_t frames = leadingInt64(lines[3]);
    if (frames <= 0) return false;
    const uint64_t channels = lines[2] == "2" ? 2 : 1;
    // Compare without multiplying so that a huge frame count cannot wrap to a small size.
    const uint64_t sampleBytes = size - pos;
    // A stereo frame takes 8 bytes, so 80 bytes after the header match only a count of 10. pos is
    // at most size, so the subtraction above cannot wrap.
    const uint64_t frameBytes = channels * 4;
    if (sampleBytes % frameBytes != 0 || sampleBytes / frameBytes != static_cast<uint64_t>(frames)) return false;

    const std::size_t count = static_cast<std::size_t>(frames);
    sound.id = id;
    sound.name = base64DecodeText(lines[4]);
    sound.sampleRate = leadingDouble(lines[1]);
    if (!acceptableSoundRate(sound.sampleRate)) return false;
    sound.left = samplesFromBytes(data + pos, count);
    sound.right.clear();
    // The right channel starts after the whole left one: with 3 frames, 12 bytes further on.
    if (channels == 2) sound.right = samplesFromBytes(data + pos + count * 4, count);
    return true;
}

bool writePresetSampleFile(const SoundData& sound) {
    const std::string content = presetSampleFileContent(sound);
    // Valid content starts with its "SDS1" line, so empty content can only mean that the sound was
    // refused, and no file is written.
    if (content.empty()) return false;
    return writeDataFile(presetSampleFileName(sound.id), content);
}

bool readPresetSampleFile(const std::string& id, SoundData& sound) {
    if (!isPresetSampleId(id)) return false;
    const std::vector<uint8_t> content = readDataFile(presetSampleFileName(id));
    return parsePresetSampleFile(id, content.data(), content.size(), sound);
}

}  // namespace tolvane
