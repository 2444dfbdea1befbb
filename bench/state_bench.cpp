// Load and save of a whole project state through the CLAP and VST3 entry points, as a host does:
// eight slots holding 60-second stereo sounds at 48 kHz, and a patch state of 100 MB. Prints the
// time of each load and save, its ratio to a plain copy of the same bytes, and the peak memory
// the call added, as a share of the state's size, and its page faults against the copy's. Checks that
// every state came back.
// usage: tolvane_state_bench Tolvane.clap Tolvane.so [repetitions] [slots|patch]
#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <sys/resource.h>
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
    double seconds;    // wall-clock
    double peakBytes;  // above what was resident before the call
    double cpuSeconds; // user and system time of the process
    double pageFaults; // minor faults: first touches of fresh memory, the main cost of large copies
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

template <class Work>
Figure measure(Work work) {
    malloc_trim(0);  // memory freed earlier goes back, so that the peak shows what this call takes
    resetPeak();
    const long before = statusKilobytes("VmRSS:");
    const double start = nowSeconds(), cpuStart = cpuSeconds(), faultsStart = pageFaults();
    work();
    const double seconds = nowSeconds() - start;
    return {seconds, double(statusKilobytes("VmHWM:") - before) * 1024.0, cpuSeconds() - cpuStart,
            pageFaults() - faultsStart};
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
    Figure copy{1e9, 0, 1e9, 1e18}, load{1e9, 0, 1e9, 1e18}, save{1e9, 0, 1e9, 1e18};
    const auto keep = [](Figure& best, const Figure& f) {
        best = {std::min(best.seconds, f.seconds), std::max(best.peakBytes, f.peakBytes), std::min(best.cpuSeconds, f.cpuSeconds),
                std::min(best.pageFaults, f.pageFaults)};
    };
    bool intact = true;
    for (int r = 0; r < repetitions; ++r) {
        std::string copied;
        const Figure c = measure([&] { copied = stream; });
        keep(copy, c);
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
        // the host's buffer has room for the whole state, as a host that knows the last size has
        const Figure s = measure([&] { saved = plugin->save(stream.size() + 4096); });
        intact = intact && loaded && sameStates(state, saved);
        keep(load, l);
        keep(save, s);
    }
    std::printf("%-5s %-18s state %6.1f MB, plain copy %6.3f s (cpu %5.3f s, %6.0f faults)\n", format, caseName,
                size / 1e6, copy.seconds, copy.cpuSeconds, copy.pageFaults);
    const auto line = [&](const char* what, const Figure& f) {
        std::printf("      %-4s %7.3f s (cpu %6.3f s), %5.1f x the copy (cpu %5.1f x), peak +%6.1f MB = %4.2f x the state, "
                    "%4.1f x the copy's page faults\n",
                    what, f.seconds, f.cpuSeconds, f.seconds / copy.seconds, f.cpuSeconds / copy.cpuSeconds,
                    f.peakBytes / 1e6, f.peakBytes / size, f.pageFaults / copy.pageFaults);
    };
    line("load", load);
    line("save", save);
    if (!intact) std::printf("      STATES DIFFER after the round trip\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s Tolvane.clap Tolvane.so [repetitions]\n", argv[0]);
        return 2;
    }
    const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::string only = argc > 4 ? argv[4] : "";
    if (only != "patch") {
        const GlueState slots = eightSlots();
        run("eight 60 s stereo", slots, "CLAP", argv[1], repetitions);
        run("eight 60 s stereo", slots, "VST3", argv[2], repetitions);
    }
    if (only == "slots") return 0;
    const GlueState patch = bigPatch();
    run("100 MB patch", patch, "CLAP", argv[1], repetitions);
    run("100 MB patch", patch, "VST3", argv[2], repetitions);
    return 0;
}
