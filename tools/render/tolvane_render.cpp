// tolvane-render: renders a factory preset, a patch or a settings text to a WAV file through
// the plug-in's own offline render. See renderUsage() for the command line.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/console_program.hpp"
#include "platform/file_access.hpp"
#include "plugin/offline_render.hpp"
#include "render_job.hpp"
#include "render_options.hpp"
#include "sounds/wav_writer.hpp"

namespace {

using namespace tolvane;
using namespace tolvane::tools;

int failWith(const std::string& problem, int status) {
    std::fprintf(stderr, "tolvane-render: %s\n", problem.c_str());
    return status;
}

// A bar of 40 cells on standard error, redrawn in place.
void drawProgress(double share) {
    constexpr int cells = 40;
    const int filled = static_cast<int>(std::clamp(share, 0.0, 1.0) * cells);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(cells - filled), ' ').c_str(),
                 static_cast<int>(share * 100.0 + 0.5));
    std::fflush(stderr);
}

// Opened by its UTF-8 name, so that any name works on Windows too.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

float peakOf(const RenderResult& result) {
    float peak = 0.0f;
    for (float v : result.left) peak = std::max(peak, std::fabs(v));
    for (float v : result.right) peak = std::max(peak, std::fabs(v));
    return peak;
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    RenderOptions options;
    std::string problem;
    if (!parseRenderOptions(arguments, options, problem)) {
        std::fprintf(stderr, "tolvane-render: %s\n%s", problem.c_str(), renderUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(renderUsage().c_str(), stdout);
        return 0;
    }
    if (options.listPresets) {
        std::string text;
        if (!listFactoryPresets(text, problem)) return failWith(problem, 1);
        std::fputs(text.c_str(), stdout);
        return 0;
    }

    RenderJob job;
    if (!prepareRenderJob(options, job, problem)) return failWith(problem, 1);
    for (const std::string& note : job.notes) std::fprintf(stderr, "tolvane-render: note: %s\n", note.c_str());

    const bool showProgress = ::isatty(STDERR_FILENO) != 0;
    RenderResult result;
    const bool rendered = renderOffline(job.settings, job.sounds, job.beats, options.rate, options.bpm, result,
                                        showProgress ? RenderProgress(drawProgress) : RenderProgress());
    if (showProgress) std::fputs("\n", stderr);
    if (!rendered) return failWith("the morph could not be rendered (no sound, or a length of 0 or over 600 s)", 1);

    const std::vector<uint8_t> wav = encodeWav(result.left, result.right, result.sampleRate);
    if (!writeFile(options.output, wav)) return failWith("cannot write '" + options.output + "'", 1);

    const double seconds = static_cast<double>(result.left.size()) / result.sampleRate;
    const float peak = peakOf(result);
    const double peakDb = peak > 0.0f ? 20.0 * std::log10(peak) : -INFINITY;
    std::printf("%s\n  %s, %.6g beats at %.6g bpm: %.3f s, %zu frames, %.0f Hz stereo 32-bit float\n"
                "  peak %.4f (%.2f dBFS)\n",
                options.output.c_str(), job.title.c_str(), job.beats, options.bpm, seconds, result.left.size(),
                result.sampleRate, static_cast<double>(peak), peakDb);
    return 0;
}

int main(int argc, char** argv) {
    // paths and names may hold any character: arguments, files and messages are all UTF-8
    const Utf8ConsoleOutput console;
    // Every expected problem ends in its own message; this is the last guard for the rest.
    try {
        return run(programArguments(argc, argv));
    } catch (const std::bad_alloc&) {
        return failWith("not enough memory for this render", 1);
    } catch (const std::exception& error) {
        return failWith(std::string("cannot render: ") + error.what(), 1);
    }
}
