#pragma once
// Small sounds and a private data folder for the plug-in tests.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sounds/sound_data.hpp"
#include "tests/support/test_environment.hpp"

namespace tolvane::testing {

inline SoundData makeSine(const std::string& id, double frequency, std::size_t frames, bool stereo = true,
                          double rate = 48000.0) {
    SoundData sound;
    sound.id = id;
    sound.name = "Sound " + id;
    sound.sampleRate = rate;
    sound.left.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        sound.left[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    if (stereo) sound.right = sound.left;
    return sound;
}

inline SoundRef shareSine(const std::string& id, double frequency = 440.0, std::size_t frames = 4800) {
    return std::make_shared<const SoundData>(makeSine(id, frequency, frames));
}

// Points the data folder at a fresh temporary folder for the life of the object.
class TemporaryDataHome {
public:
    TemporaryDataHome() {
        path_ = std::filesystem::temp_directory_path() /
                ("tolvane-test-" + std::to_string(processId()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
        const char* old = std::getenv(dataHomeVariable());
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setEnvironment(dataHomeVariable(), path_.string());
    }
    ~TemporaryDataHome() {
        if (hadOld_) setEnvironment(dataHomeVariable(), old_);
        else clearEnvironment(dataHomeVariable());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() { static int value = 0; return value; }
    std::filesystem::path path_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace tolvane::testing
