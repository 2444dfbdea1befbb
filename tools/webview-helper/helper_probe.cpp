#include "helper_probe.hpp"

#include <cstdlib>
#include <ctime>

namespace tolvane::webview {

Probe::Probe() {
    if (const char* path = std::getenv("TOLVANE_WEBVIEW_PROBE"); path != nullptr && *path != '\0')
        file_ = std::fopen(path, "ae");
}

Probe::~Probe() {
    if (file_ != nullptr) std::fclose(file_);
}

void Probe::mark(std::string_view event, std::string_view detail) {
    if (file_ == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    std::fprintf(file_, "%.3f %.*s", ms, static_cast<int>(event.size()), event.data());
    if (!detail.empty()) std::fprintf(file_, " %.*s", static_cast<int>(detail.size()), detail.data());
    std::fputc('\n', file_);
    std::fflush(file_);
}

const char* Probe::pageScript() {
    // stateChanged is assigned by the page's bridge; wrap whatever it assigns
    return "(function(){let wrapped;Object.defineProperty(globalThis,'stateChanged',{configurable:true,"
           "get(){return wrapped;},set(f){wrapped=typeof f!=='function'?f:function(k,v){"
           "window.webkit.messageHandlers.tolvaneProbe.postMessage('call '+k+"
           "(k==='windowMonitor'?' '+atob(v):''));return f(k,v);};}});})();";
}

}  // namespace tolvane::webview
