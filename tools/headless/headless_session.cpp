#include "headless_session.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "sounds/base64.hpp"
#include "sounds/number_text.hpp"
#include "sounds/wav_reader.hpp"
#include "sounds/wav_writer.hpp"

namespace tolvane::headless {
namespace {

// Splits off the first word of a line.
void splitWord(const std::string& line, std::string& word, std::string& rest) {
    const std::size_t blank = line.find(' ');
    word = line.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool readWholeNumber(const std::string& text, std::size_t& pos, int64_t& value, int64_t minimum, int64_t maximum) {
    double number = 0.0;
    if (!readDouble(text, pos, number) || number != static_cast<double>(static_cast<int64_t>(number))) return false;
    value = static_cast<int64_t>(number);
    return value >= minimum && value <= maximum;
}

bool atEnd(const std::string& text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos == text.size();
}

}  // namespace

// The web view: scripts go out as lines, the size is kept and reported.
class Session::View final : public WebView {
public:
    explicit View(std::ostream& out) : out_(out) {}
    void navigate(const std::string&) override {}
    void evaluateScript(const std::string& script) override {
        std::string line = "eval ";
        line.reserve(script.size() + 6);
        for (char c : script) {
            if (c == '\n') line += "\\n";
            else if (c == '\r') line += "\\r";
            else line.push_back(c);
        }
        out_ << line << '\n';
    }
    void setSize(uint32_t width, uint32_t height) override {
        width_ = width;
        height_ = height;
        out_ << "size " << width << ' ' << height << '\n';
    }
    uint32_t width() const override { return width_; }
    uint32_t height() const override { return height_; }
    bool shown() const override { return shown_; }
    void setShown(bool shown) { shown_ = shown; }

private:
    std::ostream& out_;
    bool shown_ = true;
    uint32_t width_ = PluginWebWindow::WIDTH;
    uint32_t height_ = PluginWebWindow::HEIGHT;
};

// The host: the page's parameter and state edits go straight to the plug-in.
class Session::Host final : public EditorHost {
public:
    explicit Host(PluginCore& plugin) : plugin_(plugin) {}
    void setParameterValue(uint32_t index, float value) override { plugin_.setParameterValue(index, value); }
    void editParameter(uint32_t, bool) override {}
    void setState(const std::string& key, const std::string& value) override {
        plugin_.setStateValue(key.c_str(), value.c_str());
    }

private:
    PluginCore& plugin_;
};

// The system, except that the browser and the drag are reported as lines instead, and that the
// clock can be taken over: after "clock MS" it moves only by what the commands say.
class Session::Platform final : public EditorPlatform {
public:
    explicit Platform(std::ostream& out) : out_(out) {}
    double steadySeconds() override { return controlled_ ? seconds_ : EditorPlatform::steadySeconds(); }
    bool controlled() const { return controlled_; }
    void advance(double milliseconds) {
        if (!controlled_) seconds_ = EditorPlatform::steadySeconds();
        controlled_ = true;
        seconds_ += milliseconds / 1000.0;
    }
    void openAddress(const std::string& address) override { out_ << "open " << address << '\n'; }
    bool dragFile(const std::string& path) override {
        out_ << "drag " << path << '\n';
        return true;
    }

private:
    std::ostream& out_;
    bool controlled_ = false;
    double seconds_ = 0.0;
};

Session::Session(const SessionOptions& options, std::ostream& out)
    : options_(options), out_(out), plugin_(options.rate) {
    if (!options_.editor) return;
    view_ = std::make_unique<View>(out_);
    host_ = std::make_unique<Host>(plugin_);
    platform_ = std::make_unique<Platform>(out_);
    ui_ = std::make_unique<TolvaneUI>(*view_, *host_, *platform_, plugin_, editorPageAddress());
}

Session::~Session() { ui_.reset(); }

bool Session::handle(const std::string& line) {
    std::string word, rest, error;
    splitWord(line, word, rest);
    std::size_t pos = 0;
    if (word == "quit") {
        out_ << "ok\n" << std::flush;
        return false;
    } else if (word == "page") {
        if (!ui_) error = "no editor (start with --editor)";
        else ui_->pagePosted(rest);
    } else if (word == "idle") {
        error = idle(rest);
    } else if (word == "run") {
        error = run(rest);
    } else if (word == "midi") {
        error = midi(rest);
    } else if (word == "transport") {
        double bpm = 0.0;
        int64_t playing = 0;
        if (readDouble(rest, pos, bpm) && readWholeNumber(rest, pos, playing, 0, 1) && atEnd(rest, pos)) {
            tempo_ = bpm;
            tempoValid_ = true;
            playing_ = playing == 1;
        } else {
            error = "usage: transport BPM 0|1";
        }
    } else if (word == "shown") {
        int64_t shown = 0;
        if (!view_) error = "no editor (start with --editor)";
        else if (readWholeNumber(rest, pos, shown, 0, 1) && atEnd(rest, pos)) view_->setShown(shown == 1);
        else error = "usage: shown 0|1";
    } else if (word == "clock") {
        int64_t milliseconds = 0;
        if (!platform_) error = "no editor (start with --editor)";
        else if (readWholeNumber(rest, pos, milliseconds, 0, 86400000) && atEnd(rest, pos))
            platform_->advance(static_cast<double>(milliseconds));
        else error = "usage: clock MS";
    } else if (word == "notime") {
        tempoValid_ = false;
        playing_ = false;
    } else if (word == "rate") {
        double rate = 0.0;
        if (readDouble(rest, pos, rate) && rate > 0.0 && atEnd(rest, pos)) {
            plugin_.sampleRateChanged(rate);
            options_.rate = rate;
            if (ui_) ui_->sampleRateChanged(rate);
        } else {
            error = "usage: rate HZ";
        }
    } else if (word == "param" || word == "getparam") {
        int64_t index = 0;
        float value = 0.0f;
        if (!readWholeNumber(rest, pos, index, 0, 511)) error = "usage: " + word + " INDEX" + (word == "param" ? " VALUE" : "");
        else if (word == "getparam" && atEnd(rest, pos))
            out_ << "param " << index << ' ' << numberText(plugin_.parameterValue(static_cast<uint32_t>(index))) << '\n';
        else if (word == "param" && readFloat(rest, pos, value) && atEnd(rest, pos)) {
            plugin_.setParameterValue(static_cast<uint32_t>(index), value);
            if (ui_) ui_->parameterChanged(static_cast<uint32_t>(index), value);
        } else error = "usage: " + word + " INDEX" + (word == "param" ? " VALUE" : "");
    } else if (word == "state") {
        std::string key, value;
        splitWord(rest, key, value);
        if (key.empty()) error = "usage: state KEY BASE64";
        else {
            const std::string text = base64DecodeText(value);
            plugin_.setStateValue(key.c_str(), text.c_str());
            if (ui_) ui_->stateChanged(key.c_str(), text.c_str());
        }
    } else if (word == "getstate") {
        if (rest.empty() || rest.find(' ') != std::string::npos) error = "usage: getstate KEY";
        else out_ << "state " << rest << ' ' << base64Encode(plugin_.stateValue(rest.c_str())) << '\n';
    } else if (word == "sidechain") {
        error = sidechain(rest);
    } else if (word == "capture") {
        error = capture(rest);
    } else {
        error = "unknown command '" + word + "'";
    }
    if (error.empty()) out_ << "ok\n";
    else out_ << "error " << error << '\n';
    out_.flush();
    return true;
}

std::string Session::idle(const std::string& rest) {
    int64_t ticks = 1;
    std::size_t pos = 0;
    if (!atEnd(rest, pos) && !(readWholeNumber(rest, pos, ticks, 0, 1000000) && atEnd(rest, pos)))
        return "usage: idle [N]";
    if (!ui_) return "no editor (start with --editor)";
    auto next = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < ticks; ++i) {
        // ticks 16 ms apart: on the controlled clock each tick moves it, else they wait real time
        if (platform_->controlled()) platform_->advance(16.0);
        else if (i > 0) std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(16);
        ui_->idle();
    }
    return std::string();
}

std::string Session::run(const std::string& rest) {
    int64_t frames = 0;
    std::size_t pos = 0;
    if (!readWholeNumber(rest, pos, frames, 0, int64_t(1) << 36) || !atEnd(rest, pos)) return "usage: run FRAMES";
    std::vector<float> inLeft(options_.block), inRight(options_.block), outLeft(options_.block),
        outRight(options_.block);
    bool first = true;
    for (int64_t done = 0; done < frames;) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(options_.block, frames - done));
        for (uint32_t i = 0; i < n; ++i) {
            const bool have = sidechainPosition_ < sidechainLeft_.size();
            inLeft[i] = have ? sidechainLeft_[sidechainPosition_] : 0.0f;
            inRight[i] = have ? sidechainRight_[sidechainPosition_] : 0.0f;
            if (have) ++sidechainPosition_;
        }
        plugin_.beginBlock(tempo_, tempoValid_, playing_, n);
        if (first) {
            for (const QueuedMidi& event : midi_)
                plugin_.addMidiMessage(event.frame, static_cast<uint32_t>(event.bytes.size()), event.bytes.data(), n);
            midi_.clear();
            first = false;
        }
        plugin_.finishBlock(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), n);
        captureLeft_.insert(captureLeft_.end(), outLeft.begin(), outLeft.begin() + n);
        captureRight_.insert(captureRight_.end(), outRight.begin(), outRight.begin() + n);
        done += n;
    }
    return std::string();
}

std::string Session::midi(const std::string& rest) {
    std::string offsetText, hex;
    splitWord(rest, offsetText, hex);
    std::size_t pos = 0;
    int64_t offset = 0;
    if (!readWholeNumber(offsetText, pos, offset, 0, 0xffffffffLL) || !atEnd(offsetText, pos) || hex.empty() ||
        hex.size() % 2 != 0 || hex.size() > 512)
        return "usage: midi OFFSET HEXBYTES";
    QueuedMidi event{static_cast<uint32_t>(offset), {}};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto result = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (result.ptr != hex.data() + i + 2) return "usage: midi OFFSET HEXBYTES";
        event.bytes.push_back(static_cast<uint8_t>(value));
    }
    midi_.push_back(std::move(event));
    return std::string();
}

std::string Session::sidechain(const std::string& rest) {
    if (rest == "off") {
        sidechainLeft_.clear();
        sidechainRight_.clear();
        sidechainPosition_ = 0;
        return std::string();
    }
    SoundData sound;
    std::string problem;
    if (rest.empty() || !readWavFile(rest, sound, &problem)) return "cannot read '" + rest + "': " + problem;
    sidechainLeft_ = std::move(sound.left);
    sidechainRight_ = sound.right.empty() ? sidechainLeft_ : std::move(sound.right);
    sidechainPosition_ = 0;
    return std::string();
}

std::string Session::capture(const std::string& rest) {
    if (rest.empty()) return "usage: capture FILE.wav";
    const std::vector<uint8_t> bytes = encodeWav(captureLeft_, captureRight_, options_.rate);
    std::ofstream file(rest, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) return "cannot write '" + rest + "'";
    captureLeft_.clear();
    captureRight_.clear();
    return std::string();
}

}  // namespace tolvane::headless
