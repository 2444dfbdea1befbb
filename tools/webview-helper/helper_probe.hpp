#pragma once
// An optional trace for tests and benchmarks: with TOLVANE_WEBVIEW_PROBE set to a file path, the
// helper appends one line per event, "<monotonic milliseconds> <event> [detail]", and the page's
// native calls (the keys given to stateChanged) are reported as "call <key>", windowMonitor with
// its decoded text; "page-fit" tells how the page's text fits the window once its size settles.
#include <cstdio>
#include <string_view>

namespace tolvane::webview {

class Probe {
public:
    // Opens the trace named by the environment, if any. Main thread.
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Main thread.
    bool enabled() const { return file_ != nullptr; }
    void mark(std::string_view event, std::string_view detail = {});

    // Script that reports the page's native calls through the "tolvaneProbe" handler. Any thread.
    static const char* pageScript();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace tolvane::webview
