#pragma once
// The host side of a VST3 as the Windows tests need it, against the plain C interfaces: the
// loaded module with its one instance (component, processor, controller), a byte stream, the note
// events of one block and a sink for the parameter changes a plug-in reports from process.
#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/view.h"
#include "tests/support/vst3_host_application.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tolvane::loader {

// A host's byte stream: reads what it was given, keeps what the plug-in writes.
struct StreamFunctions;
struct Stream {
    const StreamFunctions* functions;
    std::string data;
    std::size_t at = 0;
    explicit Stream(std::string bytes = {});
    v3_bstream** handle() { return reinterpret_cast<v3_bstream**>(this); }
};

// The note events of one block.
struct EventFunctions;
struct EventList {
    const EventFunctions* functions;
    std::vector<v3_event> events;
    EventList();
    v3_event_list** handle() { return reinterpret_cast<v3_event_list**>(this); }
};

// Parameter changes the plug-in reports from process: taken and dropped.
struct ChangesFunctions;
struct QueueFunctions;
struct DroppedChanges {
    const ChangesFunctions* functions;
    struct Queue {
        const QueueFunctions* functions;
    } queue;
    DroppedChanges();
    v3_param_changes** handle() { return reinterpret_cast<v3_param_changes**>(this); }
};

// A note-on for key 60 at full velocity.
v3_event noteOn();

// The module, its factory and one instance of its audio class, initialised. Checks every step.
class LoadedVst3 {
public:
    explicit LoadedVst3(const char* path);
    ~LoadedVst3();
    LoadedVst3(const LoadedVst3&) = delete;
    LoadedVst3& operator=(const LoadedVst3&) = delete;

    bool ready() const { return processor_ != nullptr && controller_ != nullptr; }
    // The module's handle (an HMODULE).
    void* module() const { return module_; }
    v3_plugin_factory** factory() const { return factory_; }
    const v3_class_info& audioClass() const { return audioClass_; }
    v3_component** component() const { return component_; }
    v3_audio_processor** processor() const { return processor_; }
    v3_edit_controller** controller() const { return controller_; }

    // Loads the states, activates the buses and starts processing at RATE with BLOCK frames.
    void loadStatesAndActivate(const std::map<std::string, std::string>& states);
    // Stops processing.
    void deactivate();

private:
    void* module_ = nullptr;
    bool (*exitDll_)() = nullptr;
    v3_plugin_factory** factory_ = nullptr;
    v3_class_info audioClass_{};
    v3_component** component_ = nullptr;
    v3_audio_processor** processor_ = nullptr;
    v3_edit_controller** controller_ = nullptr;
    testhost::HostApplication host_;
};

// The host's side of the editor's frame: a size the editor asks for resizes the host's window
// (an HWND) and is passed back to the view.
struct FrameFunctions;
struct Frame {
    const FrameFunctions* functions;
    void* host;
    int resizes = 0;
    explicit Frame(void* hostWindow);
    v3_plugin_frame** handle() { return reinterpret_cast<v3_plugin_frame**>(this); }
};

// The editor of a loaded VST3, made and attached to a host's window (an HWND), with the host's
// frame; removed and released when it goes. Checks that it attaches.
class Vst3Editor {
public:
    Vst3Editor(v3_edit_controller** controller, void* hostWindow);
    ~Vst3Editor();
    Vst3Editor(const Vst3Editor&) = delete;
    Vst3Editor& operator=(const Vst3Editor&) = delete;

    bool attached() const { return attached_; }
    v3_plugin_view** view() const { return view_; }
    const Frame& frame() const { return frame_; }

private:
    v3_plugin_view** view_ = nullptr;
    Frame frame_;
    bool attached_ = false;
};

}  // namespace tolvane::loader
