// Microphones through Windows Core Audio (WASAPI) in shared mode: the MMDevice enumerator lists
// the capture endpoints, an IAudioClient with an IAudioCaptureClient records one of them.
#include "platform/windows_api.hpp"
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture_format_windows.hpp"
#include "platform/microphone.hpp"
#include "platform/utf16_windows.hpp"

namespace tolvane {
namespace {

// The device's friendly name; kept here so that no GUID library is needed.
const PROPERTYKEY FRIENDLY_NAME = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// start() also returns this for an id that cannot be converted or is refused as invalid, so all
// these cases reach the user as the same "not there any more" text.
constexpr HRESULT ELEMENT_NOT_FOUND = static_cast<HRESULT>(0x80070490);
// readPackets() polls about every 10 ms, so the capture thread can fall behind by many rounds
// before audio is lost.
constexpr REFERENCE_TIME BUFFER_DURATION = 2000000;  // 200 ms in units of 100 ns

// COM for the calling thread, in the multithreaded apartment; undone on the same thread.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        // S_FALSE (COM was already initialised on this thread) counts as success and needs its own
        // uninitialise; RPC_E_CHANGED_MODE is a failure that must not be paired with one.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // A thread already in another apartment can still make these calls.
    HRESULT status() const { return result_ == RPC_E_CHANGED_MODE ? S_OK : result_; }

private:
    HRESULT result_;
};

// Releases a COM interface when it goes.
template <typename T>
class Held {
public:
    Held() = default;
    ~Held() { reset(); }
    // A copy would release the same reference twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return object_; }
    T* get() const { return object_; }
    // For calls that hand back an interface through a pointer. The old object is released first,
    // so reusing a holder leaks nothing, and the new reference belongs to the holder.
    T** put() {
        reset();
        return &object_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (object_ != nullptr) object_->Release();
        // Cleared so that a later reset or the destructor does not release the object again.
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

// Takes over a string that COM allocated for the caller, such as the one from GetId, and frees it
// once it is converted; the caller must not use the pointer afterwards.
std::string takeCoText(LPWSTR text) {
    std::string utf8 = toUtf8(text);
    CoTaskMemFree(text);
    return utf8;
}

HRESULT makeEnumerator(Held<IMMDeviceEnumerator>& enumerator) {
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                            enumerator.putVoid());
}

std::string friendlyName(IMMDevice* device) {
    Held<IPropertyStore> properties;
    if (FAILED(device->OpenPropertyStore(STGM_READ, properties.put()))) return std::string();
    PROPVARIANT value;
    // Makes the value empty, so that the clear below is valid even when GetValue fails.
    PropVariantInit(&value);
    std::string name;
    // The value is a union, so its type is checked before the string pointer is read.
    if (SUCCEEDED(properties->GetValue(FRIENDLY_NAME, &value)) && value.vt == VT_LPWSTR) name = toUtf8(value.pwszVal);
    PropVariantClear(&value);
    return name;
}

// The device list, made on the calling thread.
std::vector<MicrophoneDevice> listOnThisThread() {
    std::vector<MicrophoneDevice> devices;
    // Declared before the COM holders and therefore destroyed after them: the interfaces must be
    // released before COM is uninitialised on this thread.
    ComApartment apartment;
    Held<IMMDeviceEnumerator> enumerator;
    if (FAILED(apartment.status()) || FAILED(makeEnumerator(enumerator))) return devices;
    // Stays empty when there is no default device. Entries with an empty id are skipped below, so
    // then nothing matches it and the system's order is kept.
    std::string defaultId;
    {
        Held<IMMDevice> device;
        LPWSTR id = nullptr;
        if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put())) &&
            SUCCEEDED(device->GetId(&id)))
            defaultId = takeCoText(id);
    }
    Held<IMMDeviceCollection> collection;
    UINT count = 0;
    if (FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.put())) ||
        FAILED(collection->GetCount(&count)))
        return devices;
    for (UINT i = 0; i < count; ++i) {
        Held<IMMDevice> device;
        LPWSTR wideId = nullptr;
        // A device that fails here, for example because it was just unplugged, is left out and the
        // rest of the list still appears.
        if (FAILED(collection->Item(i, device.put())) || FAILED(device->GetId(&wideId))) continue;
        const std::string id = takeCoText(wideId);
        if (id.empty()) continue;
        std::string name = friendlyName(device.get());
        MicrophoneDevice entry{id, name.empty() ? std::string("Microphone") : name};
        if (id == defaultId) devices.insert(devices.begin(), std::move(entry));
        else devices.push_back(std::move(entry));
    }
    return devices;
}

// start() must succeed before readPackets() is called, since that uses capture_ unchecked. The
// object enters a COM apartment when it is built and leaves it when destroyed, so both have to
// happen on the same thread.
class WasapiStream final : public MicrophoneStream {
public:
    // Opens and starts the device (an empty id: the default capture device). S_OK or the failing status.
    HRESULT start(const std::string& id) {
        if (FAILED(apartment_.status())) return apartment_.status();
        Held<IMMDeviceEnumerator> enumerator;
        HRESULT result = makeEnumerator(enumerator);
        if (FAILED(result)) return result;
        Held<IMMDevice> device;
        if (id.empty()) {
            result = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put());
        } else {
            std::wstring wideId;
            if (!toUtf16(id, wideId)) return ELEMENT_NOT_FOUND;
            result = enumerator->GetDevice(wideId.c_str(), device.put());
            // Windows answers an id it does not know with "element not found", wine with
            // E_INVALIDARG: either way the device the user picked is not there
            if (result == E_INVALIDARG) result = ELEMENT_NOT_FOUND;
        }
        if (FAILED(result)) return result;
        if (FAILED(result = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.putVoid())))
            return result;
        // The system allocates the format and this object frees it in its destructor, which also
        // covers a start() that fails further down.
        if (FAILED(result = client_->GetMixFormat(&format_))) return result;
        if (FAILED(result = captureLayoutOf(*format_, layout_))) return result;
        // Shared mode records in the engine's mix format and requires a period of 0. No event flag
        // is passed, which is why readPackets() polls.
        result = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, BUFFER_DURATION, 0, format_, nullptr);
        if (FAILED(result)) return result;
        if (FAILED(result = client_->GetService(__uuidof(IAudioCaptureClient), capture_.putVoid()))) return result;
        if (FAILED(result = client_->Start())) return result;
        // Set only once the client runs, so that the destructor does not stop one that never
        // started.
        started_ = true;
        return S_OK;
    }

    ~WasapiStream() override {
        if (started_) client_->Stop();
        // The capture service came from the client, so it is released first; apartment_ follows
        // after this body, as the last member to go.
        capture_.reset();
        client_.reset();
        CoTaskMemFree(format_);
    }

    double sampleRate() const override { return format_ ? static_cast<double>(format_->nSamplesPerSec) : 0.0; }

    bool readPackets(std::vector<float>& left, std::vector<float>& right) override {
        // The pause lets packets gather and keeps the polling from using a full core.
        Sleep(10);
        UINT32 next = 0;
        // Several packets may have arrived during the pause, so the loop drains them until the
        // next size is 0.
        for (;;) {
            if (FAILED(capture_->GetNextPacketSize(&next))) return false;
            if (next == 0) return true;
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            if (FAILED(capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return false;
            // With the silent flag the buffer's contents are to be ignored; zeros of the same
            // length keep the timing right.
            if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr) {
                left.insert(left.end(), frames, 0.0f);
                right.insert(right.end(), frames, 0.0f);
            } else {
                // With 4 bytes per sample and 2 channels a frame is 8 bytes: frame 10 starts at
                // byte 80 and its second channel at byte 84. Channels beyond the second are
                // skipped.
                const std::size_t frameBytes = static_cast<std::size_t>(layout_.bytesPerSample) * layout_.channels;
                for (UINT32 f = 0; f < frames; ++f) {
                    const BYTE* frame = data + f * frameBytes;
                    const float first = captureSample(frame, layout_);
                    left.push_back(first);
                    right.push_back(layout_.channels > 1 ? captureSample(frame + layout_.bytesPerSample, layout_) : first);
                }
            }
            // Each GetBuffer must be matched by a release of the same frame count before the next
            // packet can be fetched.
            if (FAILED(capture_->ReleaseBuffer(frames))) return false;
        }
    }

private:
    ComApartment apartment_;  // first in, last out: every object below is released before it
    Held<IAudioClient> client_;
    Held<IAudioCaptureClient> capture_;
    WAVEFORMATEX* format_ = nullptr;
    CaptureLayout layout_;
    bool started_ = false;
};

class WasapiMicrophones final : public Microphones {
public:
    std::vector<MicrophoneDevice> listDevices() override {
        // a short-lived thread of its own, so that the list is made in the multithreaded
        // apartment whatever the editor thread's apartment is
        std::vector<MicrophoneDevice> devices;
        std::thread lister([&devices] { devices = listOnThisThread(); });
        // The join makes the captured reference valid for the thread's whole life, and the caller
        // waits until the list is complete.
        lister.join();
        return devices;
    }

    std::unique_ptr<MicrophoneStream> open(const std::string& id, std::string& problem) override {
        // If start() fails, the stream's destructor releases whatever had been acquired up to that
        // point.
        auto stream = std::make_unique<WasapiStream>();
        const HRESULT result = stream->start(id);
        if (FAILED(result)) {
            problem = microphoneProblemText(static_cast<int>(result));
            return nullptr;
        }
        return stream;
    }
};

}  // namespace

// The status is an HRESULT carried through the interface as an int, so it is turned back before it
// is compared.
std::string microphoneProblemText(int status) {
    const auto code = static_cast<HRESULT>(status);
    if (code == AUDCLNT_E_DEVICE_INVALIDATED || code == ELEMENT_NOT_FOUND)
        return "That microphone is not there any more. Pick another input.";
    if (code == AUDCLNT_E_DEVICE_IN_USE)
        return "Another program holds this input for itself (often the DAW's ASIO driver). Pick another input, or "
               "use Sidechain.";
    if (code == E_ACCESSDENIED)
        return "Windows does not let apps use the microphone. Windows Settings > Privacy & security > Microphone: "
               "allow desktop apps. Or use Sidechain.";
    char text[160];
    // The cast to unsigned makes a failing, negative status print as its eight hex digits; -1
    // would appear as 0xffffffff.
    std::snprintf(text, sizeof text,
                  "The microphone could not be opened (Windows error 0x%08lx). Pick another input, or use Sidechain.",
                  static_cast<unsigned long>(static_cast<uint32_t>(status)));
    return text;
}

std::unique_ptr<Microphones> makeSystemMicrophones() { return std::make_unique<WasapiMicrophones>(); }

}  // namespace tolvane
