#include "editor/handoff_inbox.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "platform/file_access.hpp"
#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"
#include "sounds/wav_reader.hpp"

namespace tolvane {
namespace {

constexpr std::size_t KEPT_HANDOFFS = 20;
constexpr int64_t KEEP_MILLISECONDS = 604800000;   // seven days
constexpr int64_t LOOSE_WAV_MILLISECONDS = 3600000;  // one hour

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Newest first; equal stamps in id order so the listing is stable.
void sortNewestFirst(std::vector<std::string>& ids) {
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        const int64_t ta = handoffTimeStamp(a), tb = handoffTimeStamp(b);
        return ta != tb ? ta > tb : a < b;
    });
}

}  // namespace

bool isHandoffId(std::string_view id) {
    if (id.empty() || id.size() > 60) return false;
    std::size_t i = 0;
    while (i < id.size() && id[i] >= 'a' && id[i] <= 'z') ++i;
    if (i == 0 || i >= id.size() || id[i] != '-') return false;
    const std::size_t digits = ++i;
    while (i < id.size() && id[i] >= '0' && id[i] <= '9') ++i;
    return i > digits && i == id.size();
}

std::string handoffIdOfFileName(std::string_view name) {
    std::string_view candidate;
    if (name.size() > 5 && endsWith(name, ".json")) {
        candidate = name.substr(0, name.size() - 5);
    } else if (endsWith(name, ".wav")) {
        const std::size_t dash = name.rfind('-');
        if (dash == std::string_view::npos) return std::string();
        candidate = name.substr(0, dash);
    } else {
        return std::string();
    }
    return isHandoffId(candidate) ? std::string(candidate) : std::string();
}

int64_t handoffTimeStamp(std::string_view id) {
    const std::size_t dash = id.find('-');
    return dash == std::string_view::npos ? 0 : leadingInt64(id.substr(dash + 1));
}

int64_t unixMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void cleanUpHandoffs(const std::string& folder, int64_t now) {
    std::map<std::string, std::vector<std::string>> filesById;
    std::set<std::string> described;
    for (const std::string& name : plainFileNames(folder)) {
        const std::string id = handoffIdOfFileName(name);
        if (id.empty()) continue;
        filesById[id].push_back(name);
        if (endsWith(name, ".json")) described.insert(id);
    }
    std::vector<std::string> order(described.begin(), described.end());
    sortNewestFirst(order);
    std::set<std::string> staying;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i < KEPT_HANDOFFS && handoffTimeStamp(order[i]) > now - KEEP_MILLISECONDS) staying.insert(order[i]);
    for (const auto& [id, names] : filesById) {
        const bool goes = described.count(id) ? staying.count(id) == 0
                                              : handoffTimeStamp(id) <= now - LOOSE_WAV_MILLISECONDS;
        if (!goes) continue;
        for (const std::string& name : names) deleteFile(folder + "/" + name);  // a failure is ignored
    }
}

std::string listHandoffs(const std::string& folder) {
    std::vector<std::string> ids;
    for (const std::string& name : plainFileNames(folder))
        if (endsWith(name, ".json") && !handoffIdOfFileName(name).empty()) ids.push_back(handoffIdOfFileName(name));
    sortNewestFirst(ids);
    std::string text;
    for (const std::string& id : ids) {
        std::string description;
        if (!readWholeFile(folder + "/" + id + ".json", description)) continue;
        text += id + "\t" + base64Encode(description) + "\n";
    }
    return text;
}

bool readHandoffSound(const std::string& folder, const std::string& soundId, SoundData& sound, std::string* problem) {
    static const std::string prefix = "handoff-";
    if (folder.empty()) return false;  // no folder known: nothing to read
    if (soundId.compare(0, prefix.size(), prefix) != 0) return false;
    const std::size_t dash = soundId.rfind('-');
    if (dash == std::string::npos || dash < prefix.size()) return false;
    const std::string id = soundId.substr(prefix.size(), dash - prefix.size());
    const int64_t n = leadingInt64(std::string_view(soundId).substr(dash + 1));
    if (!isHandoffId(id) || n < 1) return false;
    SoundData read;
    if (!readWavFile(folder + "/" + id + "-" + std::to_string(n) + ".wav", read, problem)) return false;
    sound.left = std::move(read.left);
    sound.right = std::move(read.right);
    sound.sampleRate = read.sampleRate;
    sound.id = soundId;
    return true;
}

}  // namespace tolvane
