// vst3_window_host: a small VST3 host for the window tests. It loads a VST3 bundle, plays it on an
// audio thread in real time, and opens and closes its editor inside an X11 window of its own, as
// a host does. Commands come one per line on standard input; each answer ends with "ok".
//   open | close | hide | show | cycle N [OPEN_MS] | wait MS | audio | rss | helpers | window | messages | quit
// usage: vst3_window_host BUNDLE.vst3
#include <X11/Xlib.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "vst3_host_objects.hpp"

using namespace tolvane::testhost;

namespace {

// Runs two threads: the main one serves commands, X events and the plug-in's timers and
// descriptors, while a second one keeps calling the processor. main loads the plug-in and starts
// the audio before it makes the window, so sound goes on whether or not an editor is open.
// Commands run one after another on the main thread, and those that wait pump the run loop
// themselves so that the editor stays alive. The threads share the block count, the peak and the
// stop flag, which are atomics. Shutdown goes editor first, then audio thread, then the processor,
// and the display last.
constexpr double RATE = 48000.0;
constexpr int BLOCK = 512;

// Three interfaces of one plug-in: loadPlugin creates the component and queries it for the other
// two, so a plug-in that keeps its controller in a separate class is refused.
struct Plugin {
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;
};

// Plays the processor block after block at the pace of real time, keeping the output's peak.
class AudioThread {
public:
    explicit AudioThread(v3_audio_processor** processor) : processor_(processor) {}
    // The silent input buffers are filled before the thread exists, so run() can read them without
    // a lock. Zero channels leave the list empty.
    void start(int inputChannels) {
        inputs_.assign(static_cast<std::size_t>(inputChannels), std::vector<float>(BLOCK, 0.0f));
        thread_ = std::thread([this] { run(); });
    }
    // The thread sees the flag at the top of its loop, so this waits for the block in hand and its
    // sleep. The joinable test makes a call without start(), or a second call, harmless.
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    long blocks() const { return blocks_; }
    // Reads and clears in one step, so a loud block that ends between the two can't be lost; the
    // result covers the time since the previous call.
    float takePeak() { return peak_.exchange(0.0f); }

private:
    void run() {
        std::vector<float> left(BLOCK), right(BLOCK);
        std::vector<float*> inputPointers;
        for (auto& channel : inputs_) inputPointers.push_back(channel.data());
        float* outputPointers[2] = {left.data(), right.data()};
        v3_audio_bus_buffers in{}, out{};
        in.num_channels = static_cast<int32_t>(inputPointers.size());
        // The bus structures point into these local arrays, so the arrays must keep their size for
        // as long as the loop runs.
        in.channel_buffers_32 = inputPointers.data();
        out.num_channels = 2;
        out.channel_buffers_32 = outputPointers;
        v3_process_context context{};
        context.state = V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_TIME_SIG_VALID;
        context.sample_rate = RATE;
        context.bpm = 120.0;
        context.time_sig_numerator = context.time_sig_denom = 4;
        v3_process_data data{};
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = BLOCK;
        // A plug-in without audio input is told of zero buses, rather than one bus with no
        // channels.
        data.num_input_buses = in.num_channels > 0 ? 1 : 0;
        data.num_output_buses = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.ctx = &context;
        DroppedParameterChanges outputParameters;
        v3_param_changes** outputHandle = outputParameters.handle();
        data.output_params = outputHandle;
        // 512 samples at 48000 Hz last about 10.67 ms.
        const double blockMs = BLOCK * 1000.0 / RATE;
        // The deadline moves on by a fixed step instead of being taken from the clock again, so
        // sleep errors don't add up. After a block that took 25 ms, due lies about 14.3 ms in the
        // past, and the next blocks run without sleeping until the lag is gone.
        double due = monotonicMs();
        while (running_) {
            v3_cpp_obj(processor_)->process(processor_, &data);
            context.project_time_in_samples += BLOCK;
            float peak = 0.0f;
            for (int i = 0; i < BLOCK; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            float old = peak_.load();
            // Raises the stored peak without undoing a takePeak() that comes in between: a failed
            // exchange reloads old, perhaps as the new 0, and the comparison is made again. The
            // loop ends once the stored value is at least this block's peak.
            while (peak > old && !peak_.compare_exchange_weak(old, peak)) {
            }
            ++blocks_;
            due += blockMs;
            const double wait = due - monotonicMs();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(wait * 1000)));
        }
    }
    v3_audio_processor** processor_;
    std::vector<std::vector<float>> inputs_;
    std::thread thread_;
    // Nothing sets this back to true, so an AudioThread can be run once and not restarted after
    // stop().
    std::atomic<bool> running_{true};
    std::atomic<long> blocks_{0};
    std::atomic<float> peak_{0.0f};
};

// Gives -1 when the file can't be opened or has no such line. Lines that don't match leave kb
// alone, and the blank in the pattern also matches the tab and padding before the number.
long residentKilobytes() {
    std::FILE* file = std::fopen("/proc/self/status", "re");
    long kb = -1;
    char line[256];
    while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    if (file != nullptr) std::fclose(file);
    return kb;
}

// Our children named tolvane-webview.
std::vector<int> helperProcesses() {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    while (proc != nullptr) {
        dirent* entry = readdir(proc);
        if (entry == nullptr) break;
        // Entries that aren't processes, such as "self", turn into 0 and are skipped.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        char path[64], line[512] = {};
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        std::FILE* file = std::fopen(path, "re");
        // A process may end between the directory listing and this open, which is no error here.
        if (file == nullptr) continue;
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        int parent = 0;
        // The name stands in parentheses and may itself hold blanks or a parenthesis, so the
        // fields are counted from the last one. For "4242 (tolvane-webview) S 4200" the rest is "
        // S 4200": the state letter is skipped and parent becomes 4200. The kernel cuts names to
        // 15 characters, which this one just fits.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        if (close != nullptr && std::strstr(line, "(tolvane-webview)") != nullptr &&
            std::sscanf(close + 1, " %*c %d", &parent) == 1 && parent == getpid())
            found.push_back(pid);
    }
    if (proc != nullptr) closedir(proc);
    return found;
}

// Brings the plug-in from file to processing. On false the caller must not use plugin, since some
// of its pointers may be null.
bool loadPlugin(const std::string& bundle, HostApplication& host, ComponentHandler& handler, Plugin& plugin) {
    std::string name = bundle;
    while (!name.empty() && name.back() == '/') name.pop_back();
    // For "/x/Tolvane.vst3/" the slash is stripped first, this leaves "Tolvane.vst3" and the next
    // line "Tolvane". Without a slash, rfind gives npos, which plus 1 wraps to 0 and keeps the
    // whole string.
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    const std::string binary = bundle + "/Contents/x86_64-linux/" + name + ".so";
    // RTLD_NOW makes an unresolved symbol fail here with a message, not later in the middle of a
    // test.
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", binary.c_str(), dlerror());
        return false;
    }
    // The entry function is optional, but where it exists it has to run before the factory is
    // asked for; it gets the handle from dlopen.
    if (auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry")); entry != nullptr)
        entry(library);
    auto getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(library, "GetPluginFactory"));
    if (getFactory == nullptr) return false;
    v3_plugin_factory** factory = getFactory();
    v3_class_info info{};
    for (int32_t i = 0, n = v3_cpp_obj(factory)->num_classes(factory); i < n; ++i) {
        v3_cpp_obj(factory)->get_class_info(factory, i, &info);
        // Leaving the loop here keeps the matching class in info for create_instance.
        if (std::strcmp(info.category, "Audio Module Class") == 0) break;
    }
    if (v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid,
                                             reinterpret_cast<void**>(&plugin.component)) != V3_OK)
        return false;
    v3_cpp_obj_initialize(plugin.component, host.handle());
    v3_cpp_obj_query_interface(plugin.component, v3_audio_processor_iid, &plugin.processor);
    v3_cpp_obj_query_interface(plugin.component, v3_edit_controller_iid, &plugin.controller);
    // The results of the two queries aren't looked at; a missing interface shows as a null
    // pointer.
    if (plugin.processor == nullptr || plugin.controller == nullptr) return false;
    v3_cpp_obj(plugin.controller)->set_component_handler(plugin.controller, handler.handle());
    for (int direction : {V3_INPUT, V3_OUTPUT})
        for (int32_t bus = 0; bus < v3_cpp_obj(plugin.component)->get_bus_count(plugin.component, V3_AUDIO, direction); ++bus)
            v3_cpp_obj(plugin.component)->activate_bus(plugin.component, V3_AUDIO, direction, bus, true);
    // The event bus is switched on although run() sends no events, so the processor is played
    // without notes.
    v3_cpp_obj(plugin.component)->activate_bus(plugin.component, V3_EVENT, V3_INPUT, 0, true);
    v3_cpp_obj(plugin.component)->set_active(plugin.component, true);
    // Mode, sample size and block length must agree with what run() puts into its process data.
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, BLOCK, RATE};
    v3_cpp_obj(plugin.processor)->setup_processing(plugin.processor, &setup);
    v3_cpp_obj(plugin.processor)->set_processing(plugin.processor, true);
    return true;
}

// Looks at the first input bus alone, the one run() supplies; 0 means there is none.
int inputChannels(const Plugin& plugin) {
    v3_bus_info info{};
    if (v3_cpp_obj(plugin.component)->get_bus_count(plugin.component, V3_AUDIO, V3_INPUT) < 1) return 0;
    v3_cpp_obj(plugin.component)->get_bus_info(plugin.component, V3_AUDIO, V3_INPUT, 0, &info);
    return info.channel_count;
}

// The host's window and the editor inside it; each editor gets a fresh child window, which goes
// only after the editor has been removed.
class EditorWindow {
public:
    // The frame's callback captures this, so the object must stay at its address while an editor
    // may ask for a size.
    EditorWindow(Display* display, RunLoop& loop, v3_edit_controller** controller)
        : display_(display), loop_(loop), controller_(controller),
          frame_(loop, [this](int width, int height) { return resize(width, height); }) {
        top_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1240, 860, 0, 0, 0x101010);
        XStoreName(display_, top_, "Tolvane VST3 window test");
        XMapWindow(display_, top_);
        XFlush(display_);
    }
    // False when an editor is already open, when there is no view or when attaching fails. In the
    // last case view_ stays set, and close() is needed before another open().
    bool open() {
        if (view_ != nullptr) return false;
        view_ = v3_cpp_obj(controller_)->create_view(controller_, "editor");
        if (view_ == nullptr) return false;
        // The frame is set before attaching, so that a size asked for during attached() already
        // reaches resize().
        v3_cpp_obj(view_)->set_frame(view_, frame_.handle());
        v3_view_rect rect{};
        v3_cpp_obj(view_)->get_size(view_, &rect);
        // X refuses windows of zero width or height, so an empty rectangle becomes 2 x 2.
        width_ = std::max(rect.right - rect.left, 2);
        height_ = std::max(rect.bottom - rect.top, 2);
        child_ = XCreateSimpleWindow(display_, top_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                     0, 0, 0x000000);
        XResizeWindow(display_, top_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        XMapWindow(display_, child_);
        // Sends the creation of the child out of Xlib's buffer before its id is handed over: an
        // editor with its own X connection could otherwise name a window the server hasn't heard
        // of.
        XFlush(display_);
        return v3_cpp_obj(view_)->attached(view_, reinterpret_cast<void*>(child_), V3_VIEW_PLATFORM_TYPE_X11) == V3_OK;
    }
    // Does nothing without an open editor, so main can call it at exit in either state. The child
    // is destroyed last because X destroys its subwindows with it, the editor's included.
    void close() {
        if (view_ == nullptr) return;
        v3_cpp_obj(view_)->removed(view_);
        v3_cpp_obj_unref(view_);
        view_ = nullptr;
        XDestroyWindow(display_, child_);
        XFlush(display_);
        child_ = 0;
    }
    // The host hides the editor's window (as hosts do for a closed editor) or shows it again.
    void setShown(bool shown) {
        // Acts on the outer window, so the editor stays attached and keeps its view while hidden.
        if (shown) XMapWindow(display_, top_);
        else XUnmapWindow(display_, top_);
        XFlush(display_);
    }
    Window child() const { return child_; }
    Window top() const { return top_; }
    std::string size() const { return std::to_string(width_) + " " + std::to_string(height_); }

private:
    bool resize(int width, int height) {
        width_ = width;
        height_ = height;
        XResizeWindow(display_, top_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // child_ is 0 before open() has made the window and after close(), and then just the outer
        // window follows.
        if (child_ != 0) XResizeWindow(display_, child_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display_);
        return true;
    }
    Display* display_;
    RunLoop& loop_;
    v3_edit_controller** controller_;
    PlugFrame frame_;
    Window top_ = 0, child_ = 0;
    v3_plugin_view** view_ = nullptr;
    int width_ = 0, height_ = 0;
};

// The events are thrown away; reading them keeps the queue from growing. XPending also flushes
// requests still waiting in the buffer.
void drainX(Display* display) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vst3_window_host BUNDLE.vst3\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    HostApplication host;
    ComponentHandler handler;
    Plugin plugin;
    if (!loadPlugin(argv[1], host, handler, plugin)) {
        std::fprintf(stderr, "the plug-in did not load\n");
        return 1;
    }
    AudioThread audio(plugin.processor);
    audio.start(inputChannels(plugin));
    RunLoop loop;
    EditorWindow window(display, loop, plugin.controller);

    // Keeps the editor running for a while, in slices of 1 to 16 ms so that the end is met
    // closely: 20 ms go as up to 16 and then about 4. Standard input isn't watched, so later
    // commands wait.
    auto pumpFor = [&](double ms) {
        const double end = monotonicMs() + ms;
        while (monotonicMs() < end) {
            loop.dispatch(static_cast<int>(std::max(1.0, std::min(16.0, end - monotonicMs()))), -1);
            drainX(display);
        }
    };
    std::string pending;
    bool running = true;
    std::cout << "ready" << std::endl;
    while (running) {
        const bool input = loop.dispatch(16, STDIN_FILENO);
        drainX(display);
        if (!input) continue;
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input leaves the loop like "quit" does, so the shutdown below still runs when the
        // test goes away.
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read may bring several lines or part of one. After "open\nwai" the first is carried
        // out and "wai" stays in pending until its newline comes. Lines after "quit" are dropped.
        for (std::size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::string word = line.substr(0, line.find(' '));
            const std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (word == "open") {
                const double start = monotonicMs();
                const bool opened = window.open();
                // The time is taken before open(), so a test can measure from the request.
                // std::fixed stays set on the stream: a peak of 0.25 prints as 0.25 before the
                // first "open" and as 0.250000 after it.
                std::cout << "opened " << std::fixed << start << ' ' << (opened ? "yes" : "no") << '\n';
            } else if (word == "close") {
                window.close();
            } else if (word == "hide" || word == "show") {
                window.setShown(word == "show");
            } else if (word == "cycle") {
                int count = 0;
                double openMs = 250;
                // Fields that are missing keep their defaults: "cycle 3" opens three times for 250
                // ms, and "cycle" alone does nothing.
                std::sscanf(rest.c_str(), "%d %lf", &count, &openMs);
                for (int i = 0; i < count; ++i) {
                    window.open();
                    pumpFor(openMs);
                    window.close();
                    // Gives timers and descriptors a turn between closing and the next opening.
                    pumpFor(20);
                }
            } else if (word == "wait") {
                pumpFor(std::atof(rest.c_str()));
            } else if (word == "audio") {
                std::cout << "audio " << audio.blocks() << ' ' << audio.takePeak() << '\n';
            } else if (word == "rss") {
                std::cout << "rss " << residentKilobytes() << '\n';
            } else if (word == "helpers") {
                std::cout << "helpers";
                for (int pid : helperProcesses()) std::cout << ' ' << pid;
                std::cout << '\n';
            } else if (word == "window") {
                std::cout << "window " << window.top() << ' ' << window.child() << ' ' << window.size() << '\n';
            } else if (word == "messages") {
                std::cout << "messages " << HostApplication::liveMessages() << " timers " << loop.timerCount()
                          << " edits " << handler.edits() << '\n';
            } else if (word == "quit") {
                running = false;
            } else {
                std::cout << "error unknown command\n";
            }
            // Sent after an unknown command too, so a reader can wait for it in any case; endl
            // flushes it through a pipe.
            std::cout << "ok" << std::endl;
        }
    }
    window.close();
    // The thread must be joined before processing is switched off, or process() could still be
    // running.
    audio.stop();
    v3_cpp_obj(plugin.processor)->set_processing(plugin.processor, false);
    v3_cpp_obj(plugin.component)->set_active(plugin.component, false);
    XCloseDisplay(display);
    return 0;
}
