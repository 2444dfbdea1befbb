#pragma once
// The sample layouts a Core Audio capture device may deliver in shared mode, and their
// conversion to 32-bit float.
#include <windows.h>
#include <mmreg.h>

namespace tolvane {

struct CaptureLayout {
    int channels = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
};

// Reads the layout of a mix format: float for WAVE_FORMAT_IEEE_FLOAT or WAVE_FORMAT_EXTENSIBLE
// with the float sub-format, else integer. S_OK, or AUDCLNT_E_UNSUPPORTED_FORMAT for no channels,
// float samples that are not 4 bytes or integer samples not 2, 3 or 4 bytes. Any thread.
HRESULT captureLayoutOf(const WAVEFORMATEX& format, CaptureLayout& layout);

// One sample as a float: 32-bit float as is; 16-, 24- and 32-bit integers divided by 2^15, 2^23
// and 2^31. Any thread.
float captureSample(const BYTE* bytes, const CaptureLayout& layout);

}  // namespace tolvane
