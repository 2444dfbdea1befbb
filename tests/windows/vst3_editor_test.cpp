// The Windows VST3's editor in a small host under wine, which has no WebView2 runtime: the host
// gives the editor a parent window; the editor's window opens inside it and shows the runtime
// message, follows display scale changes (the host's scale, the DPI messages Windows sends),
// the plug-in keeps processing a held note on an audio thread meanwhile, and 20 cycles of
// opening and closing leave no window and no thread behind.
// usage: vst3_editor_test Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
#include "platform/windows_api.hpp"
#include <tlhelp32.h>

#include "travesty/view.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor_test_windows.hpp"
#include "loader_checks.hpp"
#include "vst3_test_host.hpp"

using namespace tolvane::loader;

namespace {

constexpr int CYCLES = 20;

int processThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

int threadWindows() {
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND, LPARAM counter) -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

struct ChildSearch {
    int children = 0;
    std::wstring message;
};

// Every window inside the host's window, and the text of a static control among them.
ChildSearch searchChildren(HWND parent) {
    ChildSearch search;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM found) -> BOOL {
            auto& s = *reinterpret_cast<ChildSearch*>(found);
            ++s.children;
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (_wcsicmp(name, L"STATIC") == 0 && IsWindowVisible(child)) {
                wchar_t text[512] = {};
                GetWindowTextW(child, text, 512);
                s.message = text;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search;
}

// The host's side of the editor's frame: a size the editor asks for resizes the host's window.
struct FrameFunctions : v3_funknown {
    v3_plugin_frame frame;
};
struct Frame {
    const FrameFunctions* functions;
    HWND host;
    int resizes = 0;
    v3_plugin_frame** handle() { return reinterpret_cast<v3_plugin_frame**>(this); }
};
uint32_t V3_API frameRef(void*) { return 1; }
const FrameFunctions FRAME_FUNCTIONS = [] {
    FrameFunctions f{};
    f.query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        const bool ours = v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid);
        *out = ours ? self : nullptr;
        return ours ? V3_OK : V3_NO_INTERFACE;
    };
    f.ref = frameRef;
    f.unref = frameRef;
    f.frame.resize_view = [](void* self, v3_plugin_view** view, v3_view_rect* rect) -> v3_result {
        auto* frame = static_cast<Frame*>(self);
        ++frame->resizes;
        SetWindowPos(frame->host, nullptr, 0, 0, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        return v3_cpp_obj(view)->on_size(view, rect);
    };
    return f;
}();

// The editor's window (and the message inside it, 40 pixels in on every side) takes the size a
// display scale change asks for, and the host is asked to follow, whichever way the change comes.
void checkScaleChanges(v3_plugin_view** view, HWND host, const Frame& frame) {
    HWND editor = FindWindowExW(host, nullptr, L"TolvaneEditorWindow", nullptr);
    check(editor != nullptr, "the editor's window is a child of the host's");
    if (editor == nullptr) return;
    v3_plugin_view_content_scale** contentScale = nullptr;
    v3_cpp_obj_query_interface(view, v3_plugin_view_content_scale_iid, &contentScale);
    check(contentScale != nullptr, "the editor takes the host's content scale");
    if (contentScale == nullptr) return;
    const auto setScale = [&](float scale) { v3_cpp_obj(contentScale)->set_content_scale_factor(contentScale, scale); };
    const auto sendParentDpiChange = [&](const std::function<void()>& meanwhile) {
        SendMessageW(editor, WM_DPICHANGED_BEFOREPARENT, 0, 0);
        meanwhile();
        SendMessageW(editor, WM_DPICHANGED_AFTERPARENT, 0, 0);
    };
    const SIZE opened = clientSize(editor);
    const auto scaled = [&](double factor) {
        return SIZE{std::lround(opened.cx * factor), std::lround(opened.cy * factor)};
    };
    // the window keeps its own DPI under wine: the scale it opened with
    const struct {
        const char* what;
        std::function<void()> change;
        SIZE expected;
        bool hostAsked;
    } steps[] = {
        {"a WM_DPICHANGED to 144 dpi passed on by the host, with the host's own rectangle",
         [&] {
             RECT hostsOwn{20, 30, 2120, 1530};
             SendMessageW(editor, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&hostsOwn));
         },
         scaled(1.5), true},
        {"the host's content scale 2 (from 1.5)", [&] { setScale(2.0f); }, scaled(2.0), true},
        {"the host's window moved back to the window's own DPI", [&] { sendParentDpiChange([] {}); }, opened, true},
        {"the host's content scale 2 once more", [&] { setScale(2.0f); }, scaled(2.0), true},
        {"the host's window moved, the host resizing the editor itself",
         [&] {
             sendParentDpiChange([&] {
                 v3_view_rect rect{0, 0, 1300, 900};
                 v3_cpp_obj(view)->on_size(view, &rect);
             });
         },
         SIZE{1300, 900}, false},
    };
    for (const auto& step : steps) {
        const int resizesBefore = frame.resizes;
        step.change();
        pumpMessages(50);
        const SIZE now = clientSize(editor);
        HWND message = FindWindowExW(editor, nullptr, L"STATIC", nullptr);
        const SIZE inner = message != nullptr ? clientSize(message) : SIZE{};
        check(now.cx == step.expected.cx && now.cy == step.expected.cy,
              std::string(step.what) + ": the editor is " + sizeText(step.expected) + " (" + sizeText(now) + ")");
        check(inner.cx == step.expected.cx - 80 && inner.cy == step.expected.cy - 80,
              std::string(step.what) + ": the message follows (" + sizeText(inner) + ")");
        check((frame.resizes > resizesBefore) == step.hostAsked,
              std::string(step.what) + (step.hostAsked ? ": the host is asked to follow" : ": the host is not asked"));
    }
    v3_cpp_obj_unref(contentScale);
}

// Processes a held note block after block until told to stop; counts the blocks that sounded.
class AudioThread {
public:
    explicit AudioThread(v3_audio_processor** processor) : processor_(processor) {
        thread_ = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    int blocks() const { return blocks_; }
    int soundingBlocks() const { return sounding_; }

private:
    void run() {
        std::vector<float> inL(BLOCK, 0.f), inR(BLOCK, 0.f), outL(BLOCK), outR(BLOCK);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        v3_audio_bus_buffers in{}, out{};
        in.num_channels = out.num_channels = 2;
        in.channel_buffers_32 = ins;
        out.channel_buffers_32 = outs;
        v3_process_context context{};
        context.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_TEMPO_VALID;
        context.sample_rate = RATE;
        context.bpm = BPM;
        EventList events;
        events.events.push_back(noteOn());
        v3_process_data data{};
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = BLOCK;
        data.num_input_buses = data.num_output_buses = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.input_events = events.handle();
        DroppedChanges dropped;
        data.output_params = dropped.handle();
        data.ctx = &context;
        while (running_) {
            v3_cpp_obj(processor_)->process(processor_, &data);
            events.events.clear();
            double peak = 0;
            for (float v : outL) peak = std::max(peak, double(std::fabs(v)));
            ++blocks_;
            if (peak > 0.01) ++sounding_;
            Sleep(2);
        }
    }

    v3_audio_processor** processor_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    std::atomic<int> blocks_{0}, sounding_{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s Tolvane.vst3\n", argv[0]);
        return 2;
    }
    check(useOwnDesktop(L"TolvaneEditor"), "a desktop of the test's own");
    LoadedVst3 plugin(argv[1]);
    if (!plugin.ready()) return 1;
    plugin.loadStatesAndActivate(tenStates());

    HWND host = makeHostWindow();
    check(host != nullptr, "the host's window");
    if (host == nullptr) return 1;

    AudioThread audio(plugin.processor());
    int threadsAfterFirst = 0, windowsAfterFirst = 0;
    bool everyCycleShowed = true, everyCycleClosed = true;
    for (int cycle = 1; cycle <= CYCLES; ++cycle) {
        v3_plugin_view** view = v3_cpp_obj(plugin.controller())->create_view(plugin.controller(), "editor");
        if (view == nullptr) {
            check(false, "create_view(\"editor\") in cycle " + std::to_string(cycle));
            break;
        }
        if (cycle == 1) {
            check(v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_HWND) == V3_OK,
                  "the editor takes an HWND parent");
            v3_view_rect size{};
            v3_cpp_obj(view)->get_size(view, &size);
            check(size.right - size.left >= 1240 && size.bottom - size.top >= 860,
                  "the editor asks for 1240 x 860 or more (" + std::to_string(size.right - size.left) + " x " +
                      std::to_string(size.bottom - size.top) + ")");
        }
        Frame frame{&FRAME_FUNCTIONS, host};
        v3_cpp_obj(view)->set_frame(view, frame.handle());
        const bool attached = v3_cpp_obj(view)->attached(view, host, V3_VIEW_PLATFORM_TYPE_HWND) == V3_OK;
        pumpMessages(cycle == 1 ? 1500 : 150);
        const ChildSearch shown = searchChildren(host);
        const bool showsMessage = shown.message.find(L"WebView2 Runtime") != std::wstring::npos;
        if (cycle == 1) {
            check(attached, "the editor attaches to the host's window");
            check(shown.children >= 1, "the editor's window is inside the host's (" + std::to_string(shown.children) +
                                           " windows)");
            check(showsMessage, "without a WebView2 runtime the editor shows the runtime message");
            checkScaleChanges(view, host, frame);
        }
        everyCycleShowed = everyCycleShowed && attached && showsMessage;
        v3_cpp_obj(view)->removed(view);
        v3_cpp_obj(view)->set_frame(view, nullptr);
        v3_cpp_obj_unref(view);
        pumpMessages(50);
        everyCycleClosed = everyCycleClosed && searchChildren(host).children == 0;
        if (cycle == 1) {
            threadsAfterFirst = processThreads();
            windowsAfterFirst = threadWindows();
        }
    }
    const int threadsAfterLast = processThreads(), windowsAfterLast = threadWindows();
    check(everyCycleShowed, "every one of the 20 editors opened with the message");
    check(everyCycleClosed, "every closed editor left nothing inside the host's window");
    check(threadsAfterLast <= threadsAfterFirst, "no thread left behind (" + std::to_string(threadsAfterFirst) +
                                                     " after the first cycle, " + std::to_string(threadsAfterLast) +
                                                     " after the last)");
    check(windowsAfterLast <= windowsAfterFirst, "no window left behind (" + std::to_string(windowsAfterFirst) +
                                                     " after the first cycle, " + std::to_string(windowsAfterLast) +
                                                     " after the last)");
    audio.stop();
    check(audio.blocks() > 100 && audio.soundingBlocks() > audio.blocks() * 9 / 10,
          "the plug-in kept playing while editors opened and closed (" + std::to_string(audio.soundingBlocks()) +
              " of " + std::to_string(audio.blocks()) + " blocks sounded)");
    DestroyWindow(host);
    plugin.deactivate();
    std::printf("%s\n", failures() == 0 ? "vst3 editor: all checks passed" : "vst3 editor: checks failed");
    return failures() == 0 ? 0 : 1;
}
