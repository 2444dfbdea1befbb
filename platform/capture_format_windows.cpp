/*
 * Describes a capture device's mix format as channel count, bytes per sample and float or integer,
 * then turns raw sample bytes into floats. captureLayoutOf must return S_OK before captureSample
 * uses its layout, because captureSample reads 4 bytes for any integer width other than 2 or 3.
 */
#include "platform/capture_format_windows.hpp"

#include <audioclient.h>

#include <cstdint>
#include <cstring>

namespace tolvane {
namespace {

// The float sub-format of WAVE_FORMAT_EXTENSIBLE; kept here so that no GUID library is needed.
const GUID FLOAT_SUBFORMAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

}  // namespace

HRESULT captureLayoutOf(const WAVEFORMATEX& format, CaptureLayout& layout) {
    layout.channels = format.nChannels;
    layout.isFloat = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // The sub-format lies past the end of a plain WAVEFORMATEX, so cbSize must announce the 22
    // extra bytes before the cast reads them.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        layout.isFloat = IsEqualGUID(extensible.SubFormat, FLOAT_SUBFORMAT) != 0;
    }
    if (layout.channels <= 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    // nBlockAlign spans one sample of every channel: 6 bytes over 2 channels give 3.
    layout.bytesPerSample = format.nBlockAlign / layout.channels;
    if (layout.isFloat ? layout.bytesPerSample != 4 : (layout.bytesPerSample < 2 || layout.bytesPerSample > 4))
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    return S_OK;
}

float captureSample(const BYTE* bytes, const CaptureLayout& layout) {
    if (layout.isFloat) {
        float value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    switch (layout.bytesPerSample) {
    case 2: {
        int16_t value;
        std::memcpy(&value, bytes, sizeof value);
        return static_cast<float>(value) / 32768.0f;
    }
    case 3: {
        int32_t value = static_cast<int32_t>(bytes[0]) | static_cast<int32_t>(bytes[1]) << 8 |
                        static_cast<int32_t>(bytes[2]) << 16;
        // Bytes ff ff ff assemble to 0xffffff and become -1; unsigned, they would give almost 2.0.
        if (value & 0x800000) value -= 0x1000000;  // sign-extend
        return static_cast<float>(value) / 8388608.0f;
    }
    default: {
        int32_t value;
        std::memcpy(&value, bytes, sizeof value);
        return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
    }
}

}  // namespace tolvane
