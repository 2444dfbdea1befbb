// Microphones through PulseAudio's client library (also served by PipeWire's pulse server).
// Each list and each open has its own main loop, driven by the calling thread.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

#include "platform/microphone.hpp"

namespace tolvane {
namespace {

using Clock = std::chrono::steady_clock;
// Applies to each wait separately (connecting, each query, starting the stream), so one open can
// take longer than this in total.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(5);

// A main loop and a context connected to the sound server, released together.
class Connection {
public:
    // If the loop cannot be made, context_ stays null and connect() answers PA_ERR_INTERNAL before
    // anything uses either pointer.
    Connection() : loop_(pa_mainloop_new()) {
        if (!loop_) return;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tolvane");
    }
    // The context works through the loop's API, so it is disconnected and released before the loop
    // is freed.
    ~Connection() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects without starting a server; 0 or a PulseAudio error code.
    int connect() {
        if (!context_) return PA_ERR_INTERNAL;
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return pa_context_errno(context_);
        const auto deadline = Clock::now() + CONNECT_TIMEOUT;
        for (;;) {
            // The state only changes while step() dispatches events, so it is read again before
            // every round.
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) return 0;
            if (!PA_CONTEXT_IS_GOOD(state)) return errorOr(PA_ERR_CONNECTIONREFUSED);
            // One step waits at most 100 ms, so a silent server cannot hold the loop far beyond
            // the deadline.
            if (Clock::now() > deadline || !step(100000)) return PA_ERR_TIMEOUT;
        }
    }

    // One round of the main loop, waiting at most the given microseconds; false on a loop error.
    bool step(int timeoutMicroseconds) {
        // Prepare, poll and dispatch must run in this order. The callbacks of this connection run
        // inside dispatch, on the calling thread, so the data they fill needs no lock. Dispatch
        // returns the number of events handled, so zero is a success.
        if (pa_mainloop_prepare(loop_, timeoutMicroseconds) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        return pa_mainloop_dispatch(loop_) >= 0;
    }

    // Runs the loop until the operation is done (and releases it); false when the loop fails.
    bool finish(pa_operation* operation) {
        // The query functions return null when the request could not be issued, and then there is
        // nothing to wait for or release.
        if (!operation) return false;
        const auto deadline = Clock::now() + CONNECT_TIMEOUT;
        bool good = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (Clock::now() > deadline || !step(100000)) {
                // The callbacks write to local variables of the functions that called finish().
                // Cancelling keeps a late reply from writing to them after those functions have
                // returned.
                pa_operation_cancel(operation);
                good = false;
                break;
            }
        }
        pa_operation_unref(operation);
        return good;
    }

    // The context's error code can be 0 although a call failed. The fallback keeps such a failure
    // from being returned as 0, which the callers read as success.
    int errorOr(int fallback) const {
        const int error = context_ ? pa_context_errno(context_) : 0;
        return error != 0 ? error : fallback;
    }

    pa_context* context() const { return context_; }

private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Copies of the values needed from a pa_source_info, whose memory is valid only during the
// callback. A default-constructed object has found == false and stands for "no such source".
struct SourceFacts {
    bool found = false;
    std::string name;
    std::string description;
    bool monitor = false;
    pa_sample_spec sampleFormat{};
};

// Gives the empty text when the query fails or the server names no default; open() then reports a
// missing device, and listDevices() moves no entry to the front.
std::string defaultSourceName(Connection& connection) {
    std::string name;
    // The library takes a plain function pointer, so the lambda captures nothing and reaches the
    // result through the data pointer.
    auto onInfo = [](pa_context*, const pa_server_info* info, void* data) {
        if (info && info->default_source_name) *static_cast<std::string*>(data) = info->default_source_name;
    };
    connection.finish(pa_context_get_server_info(connection.context(), onInfo, &name));
    return name;
}

void collectSource(const pa_source_info* info, std::vector<SourceFacts>& out) {
    if (!info || !info->name) return;
    SourceFacts facts;
    facts.found = true;
    facts.name = info->name;
    facts.description = info->description ? info->description : "";
    // The index is set only for a source that plays back what a sink outputs; a real input has
    // PA_INVALID_INDEX here.
    facts.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    facts.sampleFormat = info->sample_spec;
    out.push_back(std::move(facts));
}

std::vector<SourceFacts> listSources(Connection& connection) {
    std::vector<SourceFacts> sources;
    auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        // The callback runs once per source with eol == 0, then once more with a positive eol at
        // the end or a negative one on error; info holds no source in that last call.
        if (eol == 0) collectSource(info, *static_cast<std::vector<SourceFacts>*>(data));
    };
    connection.finish(pa_context_get_source_info_list(connection.context(), onSource, &sources));
    return sources;
}

// Looks the name up on the server, so a device that has vanished since it was listed comes back
// with found == false.
SourceFacts findSource(Connection& connection, const std::string& name) {
    std::vector<SourceFacts> found;
    auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol == 0) collectSource(info, *static_cast<std::vector<SourceFacts>*>(data));
    };
    connection.finish(pa_context_get_source_info_by_name(connection.context(), name.c_str(), onSource, &found));
    return found.empty() ? SourceFacts{} : found.front();
}

// Owns the connection and the stream on it. No thread runs in the background: audio arrives only
// while readPackets() steps the loop, so the capture thread has to keep calling it.
class PulseStream final : public MicrophoneStream {
public:
    PulseStream(std::unique_ptr<Connection> connection, pa_stream* stream, double rate, int channels)
        : connection_(std::move(connection)), stream_(stream), rate_(rate), channels_(channels) {}
    // This body runs before the members are destroyed, so the stream is released while its context
    // and loop still exist.
    ~PulseStream() override {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }

    double sampleRate() const override { return rate_; }

    bool readPackets(std::vector<float>& left, std::vector<float>& right) override {
        // Waits up to 10 ms for events; the dispatch inside this step is what brings new audio
        // into the stream's buffer.
        if (!connection_->step(10000)) return false;
        // A device or server that went away shows up as a changed stream state after the step, not
        // as a loop error.
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
        while (pa_stream_readable_size(stream_) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream_, &data, &bytes) < 0) return false;
            // Zero bytes means that the buffer is empty. Nothing was taken then, so the loop ends
            // without a drop.
            if (bytes == 0) break;
            // With two channels a frame is 8 bytes, so 3840 bytes are 480 frames.
            const std::size_t frames = bytes / (sizeof(float) * static_cast<std::size_t>(channels_));
            if (data) {
                const auto* bytesIn = static_cast<const unsigned char*>(data);
                for (std::size_t f = 0; f < frames; ++f) {
                    float first = 0.0f, second = 0.0f;
                    // Samples are interleaved: for two channels, frame 3 has its first sample at
                    // byte 24 and its second at byte 28. Copying the bytes makes no assumption
                    // about the alignment of the data.
                    std::memcpy(&first, bytesIn + f * channels_ * sizeof(float), sizeof(float));
                    if (channels_ > 1) std::memcpy(&second, bytesIn + (f * channels_ + 1) * sizeof(float), sizeof(float));
                    else second = first;
                    left.push_back(first);
                    right.push_back(second);
                }
            } else {  // a hole in the stream reads as silence
                // A null pointer with a non-zero size marks the hole. Filling its full length
                // keeps later audio at its right time and both sides equally long.
                left.insert(left.end(), frames, 0.0f);
                right.insert(right.end(), frames, 0.0f);
            }
            // Each successful peek of data or of a hole needs one drop; without it the next peek
            // would return the same fragment again.
            pa_stream_drop(stream_);
        }
        return true;
    }

private:
    std::unique_ptr<Connection> connection_;
    pa_stream* stream_;
    double rate_;
    int channels_;
};

class PulseMicrophones final : public Microphones {
public:
    std::vector<MicrophoneDevice> listDevices() override {
        Connection connection;
        if (connection.connect() != 0) return {};
        // Asked for before the list, so that the loop below can recognise the default device and
        // put it first.
        const std::string fallback = defaultSourceName(connection);
        std::vector<MicrophoneDevice> devices;
        for (const SourceFacts& source : listSources(connection)) {
            if (source.monitor || source.name.empty()) continue;  // a sink's monitor is no input
            MicrophoneDevice device{source.name, source.description.empty() ? "Microphone" : source.description};
            // The other devices keep the server's order behind the default, wherever the default
            // stood in the list.
            if (source.name == fallback) devices.insert(devices.begin(), std::move(device));
            else devices.push_back(std::move(device));
        }
        return devices;
    }

    std::unique_ptr<MicrophoneStream> open(const std::string& id, std::string& problem) override {
        // Held by pointer because it moves into the stream on success; on each failing return it
        // is closed here.
        auto connection = std::make_unique<Connection>();
        if (const int error = connection->connect()) {
            problem = microphoneProblemText(error);
            return nullptr;
        }
        const std::string name = id.empty() ? defaultSourceName(*connection) : id;
        const SourceFacts source = name.empty() ? SourceFacts{} : findSource(*connection, name);
        if (!source.found) {
            problem = microphoneProblemText(PA_ERR_NOENTITY);
            return nullptr;
        }
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PA_SAMPLE_FLOAT32LE;
        // Taking the source's own rate spares a conversion of the rate, and sampleRate() later
        // reports this same value.
        sampleFormat.rate = source.sampleFormat.rate;
        // One channel stays one and anything else is requested as two, so an eight-channel source
        // is recorded as 2. readPackets() relies on there being no further channels.
        sampleFormat.channels = source.sampleFormat.channels == 1 ? 1 : 2;
        if (!pa_sample_spec_valid(&sampleFormat)) {
            problem = microphoneProblemText(PA_ERR_NOTSUPPORTED);
            return nullptr;
        }
        pa_stream* stream = pa_stream_new(connection->context(), "Tolvane recording", &sampleFormat, nullptr);
        if (!stream) {
            problem = microphoneProblemText(connection->errorOr(PA_ERR_INTERNAL));
            return nullptr;
        }
        pa_buffer_attr attributes{};
        // The largest value of the type leaves the maximum buffer length to the server.
        attributes.maxlength = static_cast<uint32_t>(-1);
        // Asks for fragments of 10 ms: at 48000 Hz with two float channels that is 480 frames, or
        // 3840 bytes.
        attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10000, &sampleFormat));
        const int error = startStream(*connection, stream, source.name, attributes);
        if (error != 0) {
            // No PulseStream owns the stream yet, so it is released by hand, before the connection
            // goes at the return.
            pa_stream_unref(stream);
            problem = microphoneProblemText(error);
            return nullptr;
        }
        // From here the PulseStream owns both; the rate and channel count are those of the
        // requested format, not of the source.
        return std::make_unique<PulseStream>(std::move(connection), stream, sampleFormat.rate, sampleFormat.channels);
    }

private:
    static int startStream(Connection& connection, pa_stream* stream, const std::string& device,
                           const pa_buffer_attr& attributes) {
        // The flag lets the server adjust the device's own latency towards the requested fragment
        // size. Success here only means that the request was sent; the loop below waits for the
        // answer.
        if (pa_stream_connect_record(stream, device.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            return connection.errorOr(PA_ERR_INTERNAL);
        const auto deadline = Clock::now() + CONNECT_TIMEOUT;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) return 0;
            if (!PA_STREAM_IS_GOOD(state)) return connection.errorOr(PA_ERR_INTERNAL);
            // On a timeout the caller releases the stream, so this function leaves it alone on
            // every path.
            if (Clock::now() > deadline || !connection.step(100000)) return PA_ERR_TIMEOUT;
        }
    }
};

}  // namespace

// Expects a PulseAudio error code. The four connection codes share one text because the user's
// remedy is the same for each.
std::string microphoneProblemText(int pulseError) {
    switch (pulseError) {
    case PA_ERR_NOENTITY:
        return "That microphone is not there any more. Pick another input.";
    case PA_ERR_BUSY:
        return "Another program holds this input for itself. Pick another input, or use Sidechain.";
    case PA_ERR_ACCESS:
        return "The sound server does not let this program use the microphone. Allow it in the system's "
               "privacy settings, or use Sidechain.";
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
        return "No sound server answered (PulseAudio or PipeWire). Start it, or use Sidechain.";
    default: {
        // snprintf cuts the text to fit and always ends it with a zero, which keeps it within the
        // promised 160 bytes.
        char text[160];
        std::snprintf(text, sizeof text,
                      "The microphone could not be opened (PulseAudio error %d). Pick another input, or use Sidechain.",
                      pulseError);
        return text;
    }
    }
}

std::unique_ptr<Microphones> makeSystemMicrophones() { return std::make_unique<PulseMicrophones>(); }

}  // namespace tolvane
