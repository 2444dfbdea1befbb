// Load and save of a whole project state through the CLAP and VST3 entry points, as a host does:
// eight slots holding 60-second stereo sounds at 48 kHz, and a patch state of 100 MB. Prints the
// time of each load and save, its ratio to a plain copy of the same bytes, and the peak memory
// the call added, as a share of the state's size. Checks that every state came back.
// usage: tolvane_state_bench Tolvane.clap Tolvane.so [repetitions]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glue_hosts.hpp"
#include "sounds/base64.hpp"

using namespace tolvane;
using namespace tolvane::gluetest;

namespace {

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long statusKilobytes(const char* field) {
    std::FILE* file = std::fopen("/proc/self/status", "re");
    long kb = -1;
    char line[256];
    const std::size_t length = std::strlen(field);
    while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr)
        if (std::strncmp(line, field, length) == 0) kb = std::atol(line + length + 1);
    if (file != nullptr) std::fclose(file);
    return kb;
}

// Starts a new peak: the kernel sets the high-water mark back to the current resident size.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "we")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Figure {
    double seconds;
    double peakBytes;  // above what was resident before the call
};

template <class Work>
Figure measure(Work work) {
    resetPeak();
    const long before = statusKilobytes("VmRSS:");
    const double start = nowSeconds();
    work();
    const double seconds = nowSeconds() - start;
    return {seconds, double(statusKilobytes("VmHWM:") - before) * 1024.0};
}

std::string soundText(int slot) {
    constexpr int FRAMES = 48000 * 60;
    std::vector<float> left(FRAMES), right(FRAMES);
    for (int i = 0; i < FRAMES; ++i) {
        left[std::size_t(i)] = 0.5f * std::sin(0.001f * float(i) * float(slot + 1));
        right[std::size_t(i)] = 0.5f * std::cos(0.0013f * float(i) * float(slot + 1));
    }
    return "file-bench-" + std::to_string(slot) + "\n" + base64Encode(std::string("Bench ") + char('A' + slot)) +
           "\n48000\n2\n" + base64Encode(left.data(), left.size() * 4) + "\n" +
           base64Encode(right.data(), right.size() * 4);
}

GlueState eightSlots() {
    GlueState s;
    s.states["patch"] = base64Encode(std::string("{\"presetName\":\"bench\"}"));
    s.states["settings"] = base64Encode(std::string("param morph 0.5\n"));
    for (int slot = 0; slot < 8; ++slot) s.states["source" + std::to_string(slot)] = soundText(slot);
    return s;
}

GlueState bigPatch() {
    GlueState s;
    std::string patch(100u * 1000u * 1000u, 'A');
    for (std::size_t i = 0; i < patch.size(); i += 97) patch[i] = char('a' + i % 26);
    s.states["patch"] = std::move(patch);
    return s;
}

bool sameStates(const GlueState& given, const std::string& saved) {
    const GlueState back = readGlueState(saved);
    for (const auto& [key, value] : given.states)
        if (!back.states.count(key) || back.states.at(key) != value) return false;
    return true;
}

void run(const char* caseName, const GlueState& state, const char* format, const std::string& path, int repetitions) {
    const std::string stream = writeGlueState(state);
    const double size = double(stream.size());
    Figure copy{1e9, 0}, load{1e9, 0}, save{1e9, 0};
    bool intact = true;
    for (int r = 0; r < repetitions; ++r) {
        std::string copied;
        const Figure c = measure([&] { copied = stream; });
        copy = {std::min(copy.seconds, c.seconds), std::max(copy.peakBytes, c.peakBytes)};
        copied.clear();
        copied.shrink_to_fit();

        std::unique_ptr<GluePlugin> plugin = std::strcmp(format, "CLAP") == 0
                                                 ? loadClap(path)
                                                 : std::unique_ptr<GluePlugin>(loadVst3(path));
        if (!plugin) {
            std::printf("%s: cannot load %s\n", format, path.c_str());
            return;
        }
        bool loaded = false;
        const Figure l = measure([&] { loaded = plugin->load(stream, [](std::size_t asked, int) { return asked; }); });
        std::string saved;
        const Figure s = measure([&] { saved = plugin->save(); });
        intact = intact && loaded && sameStates(state, saved);
        load = {std::min(load.seconds, l.seconds), std::max(load.peakBytes, l.peakBytes)};
        save = {std::min(save.seconds, s.seconds), std::max(save.peakBytes, s.peakBytes)};
    }
    std::printf("%-5s %-22s state %7.1f MB  copy %6.3f s | load %6.3f s (%5.1f x copy), peak +%6.1f MB (%4.2f x state)"
                " | save %6.3f s (%5.1f x copy), peak +%6.1f MB (%4.2f x state)%s\n",
                format, caseName, size / 1e6, copy.seconds, load.seconds, load.seconds / copy.seconds,
                load.peakBytes / 1e6, load.peakBytes / size, save.seconds, save.seconds / copy.seconds,
                save.peakBytes / 1e6, save.peakBytes / size, intact ? "" : "  STATES DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s Tolvane.clap Tolvane.so [repetitions]\n", argv[0]);
        return 2;
    }
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    {
        const GlueState slots = eightSlots();
        run("eight 60 s stereo", slots, "CLAP", argv[1], repetitions);
        run("eight 60 s stereo", slots, "VST3", argv[2], repetitions);
    }
    const GlueState patch = bigPatch();
    run("100 MB patch", patch, "CLAP", argv[1], repetitions);
    run("100 MB patch", patch, "VST3", argv[2], repetitions);
    return 0;
}
