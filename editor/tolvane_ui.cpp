#include "editor/tolvane_ui.hpp"

#include <cstring>

#include "editor/clip_delivery.hpp"
#include "editor/handoff_inbox.hpp"
#include "editor/page_json.hpp"
#include "editor/render_commands.hpp"
#include "platform/user_folders.hpp"
#include "sounds/number_text.hpp"
#include "sounds/wav_reader.hpp"

#ifdef TOLVANE_HAS_PAGE
#include "editor/page_address.hpp"
#endif

namespace tolvane {
namespace {

std::string handoffFolderOf(EditorPlatform& platform) {
    const std::string folder = platform.handoffFolder();
    makeFolderPath(folder);  // made when missing, each time the path is built
    return folder;
}

}  // namespace

std::string editorPageAddress() {
#ifdef TOLVANE_HAS_PAGE
    return pageDataAddress();
#else
    return "about:blank";
#endif
}

TolvaneUI::TolvaneUI(WebView& view, EditorHost& host, EditorPlatform& platform, PluginCore& plugin,
                     const std::string& pageAddress)
    : PluginWebWindow(view, host, platform, pageAddress),
      plugin_(plugin),
      sounds_(plugin),
      outgoing_([this](std::string_view name, std::string_view text) { sendToPage(name, text); }),
      recording_(plugin, sounds_, platform.microphones(), [&platform] { return platform.steadySeconds(); },
                 [this](std::string_view name, std::string_view text) { sendToPage(name, text); }) {
    sounds_.setHandoffReader([this](const std::string& id, SoundData& sound, std::string& problem) {
        return readHandoffSound(handoffFolderOf(this->platform()), id, sound, &problem);
    });
}

TolvaneUI::~TolvaneUI() { recording_.stopCapture(); }

void TolvaneUI::stateChanged(const char* key, const char*) {
    // the text comes from the plug-in itself: the LV2 glue says only which state changed
    if (!ready() || key == nullptr || std::strcmp(key, "patch") != 0) return;
    sendPatch(plugin_.patchText());
}

void TolvaneUI::programLoaded() {
    if (!ready()) return;  // the greeting will carry the new patch
    for (uint32_t index = 0; index < PARAM_COUNT; ++index) parameterChanged(index, plugin_.parameterValue(index));
    sendPatch(plugin_.patchText());
    sendToPage("windowStart", plugin_.sourceSoundIds());
}

void TolvaneUI::sendPatch(const std::string& patch) {
    // the framework's state call, with the text as a literal: a project can hold any text here
    defaultStateChanged("patch", patch);
}

void TolvaneUI::onPageReady() {
    hostSent_ = false;
    lastMonitorText_.clear();
    const std::string patch = plugin_.patchText();
    if (!patch.empty()) sendPatch(patch);
    sendToPage("windowStart", plugin_.sourceSoundIds());
}

void TolvaneUI::idle() {
    PluginWebWindow::idle();
    plugin_.releaseRetiredSounds();
    outgoing_.sendParts();
    if (!ready()) return;
    hostAndMonitorStep();
    recording_.levelStep();
}

void TolvaneUI::hostAndMonitorStep() {
    // nobody sees the page: the snapshots wait, and the newest goes out when it shows again
    if (!view().shown()) {
        lastMonitorText_.clear();
        return;
    }
    MonitorSnapshot snapshot;
    uint32_t sequence = 0;
    if (!plugin_.readMonitor(lastSequence_, snapshot, sequence)) return;
    lastSequence_ = sequence;
    if (!hostSent_ || snapshot.tempo != lastSnapshot_.tempo || snapshot.hostPlaying != lastSnapshot_.hostPlaying ||
        snapshot.sampleRate != lastSnapshot_.sampleRate) {
        lastSnapshot_ = snapshot;
        hostSent_ = true;
        sendToPage("windowHost", windowHostJson(snapshot));
    }
    if (!monitorOn_ && !(snapshot.recorded >= 0.0)) return;
    const double now = platform().steadySeconds();
    if (now - lastMonitorTime_ < 1.0 / 30.0) return;
    std::string text = windowMonitorJson(snapshot);
    if (text == lastMonitorText_) return;  // nothing moved: the page has nothing to redraw
    lastMonitorTime_ = now;
    lastMonitorText_ = std::move(text);
    sendToPage("windowMonitor", lastMonitorText_);
}

void TolvaneUI::onPluginMessage(const std::string& text) {
    const std::size_t blank = text.find(' ');
    const std::string_view message(text);
    const std::string_view word = message.substr(0, blank);
    const std::string_view argument = blank == std::string::npos ? std::string_view() : message.substr(blank + 1);
    if (word == "samplebegin") sounds_.sampleBegin(argument);
    else if (word == "presetsamplebegin") sounds_.presetSampleBegin(argument);
    else if (word == "samplepart") sounds_.samplePart(argument);
    else if (word == "sampleend") sounds_.sampleEnd();
    else if (word == "sourceuse") sounds_.sourceUse(argument);
    else if (word == "sourceclear") sounds_.sourceClear(argument);
    else if (word == "samplefetch") {
        const std::string id(argument);
        std::string problem;
        const SoundRef sound = sounds_.findSound(id, &problem);
        // a handoff sound too long to take: the user is told why it did not come
        if (!sound && problem == TOO_LONG) sendToPage("windowSaved", "!The sound from Nimbrel was not taken: " + problem + ".");
        outgoing_.start(id, sound.get());
    } else if (word == "keepsample") sounds_.keepSample(argument);
    else if (word == "note") notePreview(argument);
    else if (word == "monitor") {
        monitorOn_ = argument == "on";
        lastMonitorText_.clear();
    }
    else if (word == "micdevices") recording_.sendDevices();
    else if (word == "record") recording_.command(argument);
    else if (word == "handofflist") {
        const std::string folder = handoffFolderOf(platform());
        cleanUpHandoffs(folder, unixMilliseconds());
        sendToPage("windowHandoffs", listHandoffs(folder));
    } else if (word == "renderaudio") renderAudio(argument);
    else if (word == "renderpreset") renderPreset(argument);
}

void TolvaneUI::notePreview(std::string_view argument) {
    std::size_t pos = 0;
    int32_t note = 0;
    float velocity = 0.0f;
    if (readInt32(argument, pos, note) && readFloat(argument, pos, velocity)) plugin_.pushEditorNote(note, velocity);
}

void TolvaneUI::renderAudio(std::string_view argument) {
    RenderOutcome outcome = runRenderAudio(argument, plugin_);
    if (outcome.kind == RenderOutcome::Failed) sendToPage("windowSaved", outcome.message);
    if (outcome.kind != RenderOutcome::Rendered) return;
    deliverRenderedFile(platform(), [this](std::string_view n, std::string_view t) { sendToPage(n, t); },
                        outcome.fileName, outcome.wav, outcome.drag);
}

void TolvaneUI::renderPreset(std::string_view argument) {
    RenderOutcome outcome = runRenderPreset(argument, plugin_, sounds_);
    if (outcome.kind == RenderOutcome::Failed) sendToPage("windowSaved", outcome.message);
    if (outcome.kind != RenderOutcome::Rendered) return;
    deliverRenderedFile(platform(), [this](std::string_view n, std::string_view t) { sendToPage(n, t); },
                        outcome.fileName, outcome.wav, outcome.drag);
}

}  // namespace tolvane
