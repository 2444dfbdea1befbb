// The Windows VST3's editor in a small host under wine, which has no WebView2 runtime: the host
// gives the editor a parent window; the editor's window opens inside it and shows the runtime
// message, follows display scale changes (the host's scale, the DPI messages Windows sends),
// the message's link opens the browser and its "Try again" starts the view again in place, the
// plug-in keeps processing a held note on an audio thread meanwhile, and 20 cycles of opening
// and closing leave no window and no thread behind.
// usage: vst3_editor_test Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3 [RECORDER RECORD]
//   RECORDER: a Unix program that wine's browser launcher runs instead of a browser, with RECORD
//   (a Unix path) and the address as arguments; it appends the address to RECORD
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

// How many windows are inside the host's window.
int childCount(HWND parent) {
    int count = 0;
    EnumChildWindows(
        parent,
        [](HWND, LPARAM counter) -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

std::string readFile(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The Windows name of a Unix path (wine's drive Z: is the Unix root).
std::wstring windowsName(const std::string& unixPath) {
    std::wstring name = L"Z:";
    for (char c : unixPath) name += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return name;
}

// The message's link hands its address to the browser: wine's browser launcher runs the
// recorder in place of a browser, which writes the address down.
void checkLinkOpensBrowser(HWND editor, const std::string& recorder, const std::string& record) {
    HWND link = childWithText(editor, L"STATIC", L"https://");
    check(link != nullptr, "the message shows the runtime's address as a link");
    if (link == nullptr || recorder.empty()) return;
    const std::wstring launcher = L"\"" + widened(recorder) + L"\" \"" + widened(record) + L"\"";
    DeleteFileW(windowsName(record).c_str());
    constexpr const wchar_t* KEY = L"Software\\Wine\\WineBrowser";
    check(RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"Browsers", REG_SZ, launcher.c_str(),
                          DWORD((launcher.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS,
          "wine's browser launcher runs the recorder");
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    std::string opened;
    for (int wait = 0; wait < 100 && opened.empty(); ++wait) {
        pumpMessages(50);
        opened = readFile(windowsName(record));
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, KEY, L"Browsers");
    const std::wstring address = windowText(link);
    check(opened == std::string(address.begin(), address.end()) + "\n",
          "a click on the link opens its address in the browser (opened: \"" + opened + "\")");
}

// "Try again" starts the view again in the same editor window: without a runtime the message
// comes back, in controls of its own, and nothing is left over, however often it is pressed.
void checkTryAgain(HWND host, HWND editor) {
    const int childrenBefore = childCount(host), windowsBefore = threadWindows();
    bool everyTryRestarted = true;
    for (int attempt = 0; attempt < 5 && everyTryRestarted; ++attempt) {
        HWND button = childWithText(editor, L"BUTTON", L"Try again");
        if (button == nullptr) {
            everyTryRestarted = false;
            break;
        }
        SendMessageW(button, BM_CLICK, 0, 0);
        pumpMessages(100);
        everyTryRestarted = !IsWindow(button) && showsRuntimeMessage(editor) &&
                            childWithText(editor, L"BUTTON", L"Try again") != nullptr;
    }
    check(everyTryRestarted, "each of five presses of \"Try again\" starts the view again and shows the message anew");
    check(editorWindow(host) == editor && IsWindowVisible(editor), "the editor's window stays open meanwhile");
    check(childCount(host) == childrenBefore && threadWindows() == windowsBefore,
          "no window left behind (" + std::to_string(childrenBefore) + " inside the host's before, " +
              std::to_string(childCount(host)) + " after)");
    check(messageFits(editor, clientSize(editor)), "the new message fits the editor's window");
}

// The editor's window (and the message inside it) takes the size a display scale change asks
// for, and the host is asked to follow, whichever way the change comes.
void checkScaleChanges(v3_plugin_view** view, HWND host, const Frame& frame) {
    HWND editor = editorWindow(host);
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
        check(now.cx == step.expected.cx && now.cy == step.expected.cy,
              std::string(step.what) + ": the editor is " + sizeText(step.expected) + " (" + sizeText(now) + ")");
        check(messageFits(editor, now), std::string(step.what) + ": the message follows");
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
        std::fprintf(stderr, "usage: %s Tolvane.vst3 [RECORDER RECORD]\n", argv[0]);
        return 2;
    }
    const std::string recorder = argc > 3 ? argv[2] : "", record = argc > 3 ? argv[3] : "";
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
        {
            Vst3Editor editor(plugin.controller(), host);
            v3_plugin_view** view = editor.view();
            if (view == nullptr) break;
            if (cycle == 1) {
                check(v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_HWND) == V3_OK,
                      "the editor takes an HWND parent");
                v3_view_rect size{};
                v3_cpp_obj(view)->get_size(view, &size);
                check(size.right - size.left >= 1240 && size.bottom - size.top >= 860,
                      "the editor asks for 1240 x 860 or more (" + std::to_string(size.right - size.left) + " x " +
                          std::to_string(size.bottom - size.top) + ")");
            }
            pumpMessages(cycle == 1 ? 1500 : 150);
            const bool showsMessage = showsRuntimeMessage(editorWindow(host));
            if (cycle == 1) {
                check(editor.attached(), "the editor attaches to the host's window");
                check(editorWindow(host) != nullptr, "the editor's window is inside the host's");
                check(showsMessage, "without a WebView2 runtime the editor shows the runtime message");
                checkScaleChanges(view, host, editor.frame());
                checkLinkOpensBrowser(editorWindow(host), recorder, record);
                checkTryAgain(host, editorWindow(host));
            }
            everyCycleShowed = everyCycleShowed && editor.attached() && showsMessage;
        }
        pumpMessages(50);
        everyCycleClosed = everyCycleClosed && childCount(host) == 0;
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
