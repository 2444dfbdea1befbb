#pragma once
// What a VST3 host gives a plug-in with an editor on Linux, small enough for tests: the host
// application (it makes messages with attribute lists), the editor's frame and the run loop
// that carries the plug-in's timers and descriptors.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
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

// One block's input events, handed out in order.
class EventList : public v3_event_list_cpp {
public:
    EventList();
    v3_event_list** handle() { return reinterpret_cast<v3_event_list**>(&self_.object); }
    std::vector<v3_event> events;

private:
    Handle<EventList> self_{this};
};

// One block's parameter changes from the host: a queue of points for each id, in the order the
// ids were first given.
class ParameterChanges : public v3_param_changes_cpp {
public:
    ParameterChanges();
    v3_param_changes** handle() { return reinterpret_cast<v3_param_changes**>(&self_.object); }
    // Adds a point (frame, normalised value) to the queue of `id`.
    void add(v3_param_id id, int32_t frame, double normalized);
    void clear() { queues_.clear(); }

private:
    struct Queue : v3_param_value_queue_cpp {
        Queue* self = this;
        v3_param_id id = 0;
        std::vector<std::pair<int32_t, double>> points;
    };
    Handle<ParameterChanges> self_{this};
    std::vector<std::unique_ptr<Queue>> queues_;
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
