// tolvane-measure-presets: renders every factory preset offline at 44.1, 48 and 96 kHz (or as
// told) and prints per preset and rate what the renders hold: the worst 10 ms window's energy
// above the sources' band, the largest sample step against its neighbourhood (anywhere and at
// the readers' loop points), peak, RMS and DC.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "preset_measures.hpp"

namespace {

using namespace tolvane::tools;

const char* const USAGE =
    "usage: tolvane-measure-presets [--preset NAME]... [--rates 44100,48000,96000] [--bars N] [--guard 1]\n"
    "                               [--jobs 4]\n"
    "Renders factory presets offline at 120 bpm (default: every one, its whole length) and prints:\n"
    "  band     the sources' band as played (half the sounds' rate times the highest pitch ratio)\n"
    "  above    the worst 10 ms window's energy above that band against the window's whole, dB\n"
    "           (Hann window; windows below -80 dBFS RMS are not judged; '-' when the band reaches\n"
    "           half the output rate), its time, and the windows within 20 dB of their whole;\n"
    "           with --guard F only the energy above F times the band counts (1.1 leaves out the\n"
    "           reading kernel's transition band, which stops about 8 % above the band's edge)\n"
    "  step     the largest |x[n]-x[n-1]| over the RMS of the other steps within 5 ms each side\n"
    "           (at least 1e-4), its time; loop: the same within 2 ms of the readers' wraps\n"
    "  peak, RMS and DC (the larger channel mean) in dBFS\n";

struct Job {
    std::string preset;
    double rate = 0.0;
    PresetMeasures measures;
    std::string problem;
    bool done = false;
};

std::vector<double> readRates(const std::string& text) {
    std::vector<double> rates;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const double rate = std::atof(text.substr(at, comma - at).c_str());
        if (rate >= 8000.0 && rate <= 384000.0) rates.push_back(rate);
        at = comma + 1;
    }
    return rates;
}

double dbfs(double value) { return value > 0.0 ? 20.0 * std::log10(value) : -300.0; }

void printRow(const Job& job) {
    if (!job.done) {
        std::printf("%-17s %6.0f  failed: %s\n", job.preset.c_str(), job.rate, job.problem.c_str());
        return;
    }
    const PresetMeasures& p = job.measures;
    const RenderMeasures& m = p.render;
    char above[48] = "     -              -";
    if (m.bandMeasured)
        std::snprintf(above, sizeof above, "%6.1f @%6.2fs %4d/%-5d", m.worstBandDb, m.worstBandSeconds, m.windowsNearBand,
                      m.windowsJudged);
    std::printf("%-17s %6.0f %6.1f %7.0f  %-24s %6.1f @%6.2fs %6.1f/%-4d %6.2f %6.1f %6.1f\n", p.preset.c_str(), p.rate,
                p.seconds, p.bandEdgeHz, above, m.worstStep, m.worstStepSeconds, p.worstLoopStep, p.loopPoints,
                dbfs(m.peak), dbfs(m.rms), dbfs(m.dc));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> presets;
    std::vector<double> rates{44100.0, 48000.0, 96000.0};
    double bars = 0.0;
    double guard = 1.0;
    unsigned jobs = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "-h" || name == "--help" || i + 1 >= argc) {
            std::fputs(USAGE, name == "-h" || name == "--help" ? stdout : stderr);
            return name == "-h" || name == "--help" ? 0 : 2;
        }
        const std::string value = argv[++i];
        if (name == "--preset") presets.push_back(value);
        else if (name == "--rates") rates = readRates(value);
        else if (name == "--bars") bars = std::max(0.0, std::atof(value.c_str()));
        else if (name == "--guard") guard = std::max(1.0, std::atof(value.c_str()));
        else if (name == "--jobs") jobs = static_cast<unsigned>(std::max(1, std::atoi(value.c_str())));
        else {
            std::fprintf(stderr, "tolvane-measure-presets: unknown option '%s'\n%s", name.c_str(), USAGE);
            return 2;
        }
    }
    std::string problem;
    if (presets.empty() && !factoryPresetNames(presets, problem)) {
        std::fprintf(stderr, "tolvane-measure-presets: %s\n", problem.c_str());
        return 1;
    }
    if (rates.empty()) {
        std::fputs("tolvane-measure-presets: --rates takes rates from 8000 to 384000, with commas between\n", stderr);
        return 2;
    }

    std::vector<Job> work;
    for (const std::string& preset : presets)
        for (const double rate : rates) work.push_back(Job{preset, rate, {}, {}, false});
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            for (std::size_t k = next++; k < work.size(); k = next++)
                work[k].done = measureFactoryPreset(work[k].preset, work[k].rate, bars, guard, work[k].measures, work[k].problem);
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::printf("%-17s %6s %6s %7s  %-24s %-15s %-11s %6s %6s %6s\n", "preset", "rate", "s", "band", "above dB @ time near/of",
                "step @ time", "loop/wraps", "peak", "RMS", "DC");
    bool failed = false;
    for (const Job& job : work) {
        printRow(job);
        failed = failed || !job.done;
    }
    return failed ? 1 : 0;
}
