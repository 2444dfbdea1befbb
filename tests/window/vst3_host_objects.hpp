#pragma once
// What a VST3 host gives a plug-in with an editor on Linux, small enough for tests: the host
// application (it makes messages with attribute lists), the editor's frame and the run loop
// that carries the plug-in's timers and descriptors.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/edit_controller.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/view.h"
#include "tests/support/vst3_host_application.hpp"

namespace tolvane::testhost {

class RunLoop : public v3_run_loop_cpp {
public:
    RunLoop();
    v3_funknown** handle() { return reinterpret_cast<v3_funknown**>(&self_.object); }
    // Waits up to `timeoutMs` for a registered descriptor or `extraFd` (-1: none), then runs the
    // ready handlers and the due timers. True when `extraFd` is readable. Main thread.
    bool dispatch(int timeoutMs, int extraFd);
    std::size_t timerCount() const { return timers_.size(); }

private:
    struct Timer {
        v3_timer_handler** handler;
        uint64_t intervalMs;
        double dueMs;
    };
    struct Watch {
        v3_event_handler** handler;
        int fd;
    };
    Handle<RunLoop> self_{this};
    std::vector<Timer> timers_;
    std::vector<Watch> watches_;
};

class PlugFrame : public v3_plugin_frame_cpp {
public:
    // `resize` gets each size the editor asks for and answers whether the host followed.
    PlugFrame(RunLoop& loop, std::function<bool(int, int)> resize);
    v3_plugin_frame** handle() { return reinterpret_cast<v3_plugin_frame**>(&self_.object); }

private:
    Handle<PlugFrame> self_{this};
    RunLoop& loop_;
    std::function<bool(int, int)> resize_;
};

// Parameter changes the plug-in reports from its audio thread: taken and dropped.
class DroppedParameterChanges : public v3_param_changes_cpp {
public:
    DroppedParameterChanges();
    v3_param_changes** handle() { return reinterpret_cast<v3_param_changes**>(&self_.object); }

private:
    struct Queue : v3_param_value_queue_cpp {
        Queue* self = this;
    };
    Handle<DroppedParameterChanges> self_{this};
    Queue queue_;
};

struct ComponentHandlerInterface : v3_funknown {
    v3_component_handler handler;
};

// The host side of parameter edits from the editor: counted, not applied.
class ComponentHandler : public ComponentHandlerInterface {
public:
    ComponentHandler();
    v3_component_handler** handle() { return reinterpret_cast<v3_component_handler**>(&self_.object); }
    int edits() const { return edits_; }

private:
    Handle<ComponentHandler> self_{this};
    int edits_ = 0;
};

double monotonicMs();

}  // namespace tolvane::testhost
