#include "sounds/sound_state.hpp"

#include <locale>
#include <sstream>
#include <vector>

#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"
#include "sounds/sample_bytes.hpp"

namespace tolvane {
namespace {

// Splits the text at line feeds as a line reader does: a last line without a line feed counts,
// an empty remainder after the last line feed does not.
std::vector<std::string_view> splitLines(std::string_view text, std::size_t maxLines) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < maxLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string base36(uint64_t value) {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[value % 36]);
        value /= 36;
    } while (value != 0);
    return text;
}

}  // namespace

bool writeSoundStateInPieces(const SoundData& sound, const std::function<bool(std::string_view)>& write) {
    if (sound.left.empty()) return true;
    std::ostringstream head;
    head.imbue(std::locale::classic());
    head << sound.id << '\n' << base64Encode(sound.name) << '\n' << sound.sampleRate << '\n'
         << (sound.right.empty() ? "1" : "2") << '\n';
    return write(head.str()) && writeBase64OfSamples(sound.left, write) && write("\n") &&
           writeBase64OfSamples(sound.right, write);
}

std::string writeSoundState(const SoundData& sound) {
    std::string text;
    text.reserve(sound.id.size() + sound.name.size() * 2 + (sound.left.size() + sound.right.size() + 2) / 3 * 16 + 64);
    writeSoundStateInPieces(sound, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

std::string writeSoundState(const SoundRef& sound) { return sound ? writeSoundState(*sound) : std::string(); }

SoundData readSoundState(std::string_view text) {
    const std::vector<std::string_view> lines = splitLines(text, 6);
    if (lines.size() < 5) return SoundData();

    SoundData sound;
    sound.id = isCarriableSoundId(lines[0]) ? std::string(lines[0]) : replacementSoundId(lines[0]);
    sound.name = base64DecodeText(lines[1]);
    sound.sampleRate = leadingDouble(lines[2]);
    if (!acceptableSoundRate(sound.sampleRate)) return SoundData();
    // decoded straight into the sample arrays: a state can hold minutes of sound
    std::size_t leftBytes = 0, rightBytes = 0;
    sound.left = samplesFromBase64(lines[4], leftBytes);
    if (lines[3] == "2" && lines.size() > 5) sound.right = samplesFromBase64(lines[5], rightBytes);
    if (rightBytes != 0 && rightBytes != leftBytes) return SoundData();
    if (rightBytes == 0) sound.right.clear();
    return sound;
}

bool isCarriableSoundId(std::string_view id) { return id.find_first_of("|\n\t") == std::string_view::npos; }

std::string replacementSoundId(std::string_view id) {
    // FNV-1a of the stored id: the same project gives the same id at every load, so a reload or a
    // second instance reading the same state agree with each other and with the page's cache
    uint64_t hash = 14695981039346656037ull;
    for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return "file-" + base36(hash);
}

}  // namespace tolvane
