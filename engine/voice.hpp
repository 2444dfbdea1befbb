#pragma once
// One voice: a note's own timeline, source readers, look-ahead rings, spectral frames, grains,
// envelope, velocity, pressure and pitch. The engine sums its voices into the shared output
// stage; the voice manager decides which voice plays which note.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/engine_shared.hpp"
#include "engine/fourier_morph.hpp"

namespace tolvane {

// Everything a render span's frames share, fixed at the start of the span (engine-wide).
struct RenderSpan {
    double attackStep = 0.0;
    double releaseFactor = 1.0;
    double mix = 1.0;
    double grainStep = 0.0;
    double lookBackSpan = 0.0;
    double sixteenth = 1.0;
    double rhythmStep = 1.0;
    double total = 1.0;
    int64_t wrapFrames = 0;    // frames a loop wrap fades over (synced Loop only, else 0)
    double velocityStep = 1.0; // largest change of the velocity gain per frame
    double pressureStep = 1.0; // share of the gap to its pressure gain closed per frame
};

// What a voice tells the monitor.
struct VoiceReport {
    double position = 0.0;  // share 0..1 of the timeline now sounding
    double amount = 0.0;
    int32_t segment = 0;
};

class Voice {
public:
    // Allocates every buffer of the voice; `seed` starts its grains' random numbers. Non-audio thread.
    Voice(const EngineShared& shared, uint32_t seed);

    // ---- notes (audio thread) ----
    // Starts the timeline of a note from its start; when the voice sounds, it fades out over
    // the retrigger fade under the new note. A voice that was silent starts at the Morph
    // target; a sounding one glides on from where its Morph was.
    void startNote(int32_t key, int32_t channel, int32_t transpose, double velocityGain, uint64_t order,
                   const RenderSpan& span);
    // Releases the envelope (the voice ends when its level has fallen). Audio thread.
    void release();
    // Silences the voice at once. Audio thread.
    void silence();
    // Legato: a new key's transpose (gliding over `glideFrames`, 0 at once) and velocity gain
    // (reached within the velocity ramp). Audio thread.
    void legato(int32_t key, int32_t transpose, double velocityGain, int64_t glideFrames);

    // ---- what the performer moves (audio thread) ----
    // The pitch bend of this voice in semitones.
    void setBend(double semitones);
    // Pressure 0..1: from then on the voice's level follows it (-12 dB at none).
    void setPressure(double pressure);
    // The free-timing Morph this voice moves toward (knob, wheel and slide together).
    void setMorphTarget(double morph);

    // ---- what changed for every voice (audio thread) ----
    // The settings, the sources or the way the timeline is read changed: the look-ahead is
    // made again from the output frame at once.
    void remakeNow();
    // The timeline's lengths changed (tempo): the look-ahead is made again only where it would
    // read other sources than it did.
    void timelineMoved();

    // Renders `n` frames (at most RENDER_CHUNK) of the voice, added into mixLeft/mixRight;
    // returns the frames rendered, fewer when the release ended (the voice then is silent).
    // Audio thread.
    uint32_t render(double* mixLeft, double* mixRight, uint32_t n, const RenderSpan& span);

    // ---- inspection (the thread that owns the engine) ----
    bool playing() const { return playing_; }
    bool releasing() const { return releasing_; }
    bool sustained() const { return sustained_; }
    void setSustained(bool on) { sustained_ = on; }
    int32_t key() const { return key_; }
    int32_t channel() const { return channel_; }
    uint64_t order() const { return order_; }
    int32_t transpose() const { return transpose_; }
    double velocityGain() const { return velocityTarget_; }
    double level() const { return level_; }
    int64_t outFrame() const { return outFrame_; }
    int64_t generatedTo() const { return generatedTo_; }
    double morph() const { return outMorph_; }
    VoiceReport report() const;

    static constexpr uint32_t RENDER_CHUNK = 1024;

private:
    struct Reader {
        double position = 0.0;  // in frames of the slot's sound
        bool inUse = false;
    };
    struct Grain {
        double age = 0.0;
        int32_t role = 0;  // 0 reads the first sound, 1 the second
        int32_t lookBack = 0;
    };
    // The voice's pitch as the generator reads: the key's transpose (gliding to a new one) and
    // the smoothed bend.
    struct Pitch {
        double from = 0.0;       // transpose a glide starts from
        double to = 0.0;         // transpose it reaches
        int64_t glideStart = 0;  // generated frame the glide starts at
        int64_t glideFrames = 0;
        double bend = 0.0;       // smoothed bend at the frame
        double at(int64_t frame) const;  // the transpose part at a generated frame
    };
    // The generator as a run of frames began: where the look-ahead can be made again from.
    struct Mark {
        int64_t frame = 0;
        int32_t ahead = 0;
        double morph = 0.0;  // predicted free-timing Morph at the frame
        Pitch pitch{};
        std::array<Reader, SLOT_COUNT> readers{};
        std::array<int64_t, SLOT_COUNT> writtenTo{};
    };

    // voice_generator.cpp
    void resetLookAhead();
    int64_t lookAhead() const;
    void generateTo(int64_t target);
    int64_t generateRun(int64_t from, int64_t limit);
    void readRun(int slot, int64_t from, int64_t count, double semitonesFrom, double semitonesTo);
    void activate(int slot, int64_t frame);
    void deactivate(int slot, int64_t frame);
    void makeSpectralFrame(int64_t end);
    void pushMark(int64_t frame, int32_t ahead);
    void remakeFromOutput(int64_t delay);
    int64_t generationTarget(int64_t outputEnd) const;
    void requestRemake();
    bool remakeDue() const;
    void clearOverlap(int64_t from, int64_t to);
    bool aheadStaysIn(int32_t segment) const;
    float* ringLeft(int slot) { return rings_.data() + static_cast<std::size_t>(2 * slot) * RING; }
    float* ringRight(int slot) { return rings_.data() + static_cast<std::size_t>(2 * slot + 1) * RING; }
    const float* ringLeft(int slot) const { return rings_.data() + static_cast<std::size_t>(2 * slot) * RING; }
    const float* ringRight(int slot) const { return rings_.data() + static_cast<std::size_t>(2 * slot + 1) * RING; }
    // voice_output.cpp
    struct OutputRun;
    OutputRun outputRunAt(int64_t frame, uint32_t limit);
    template <int32_t Type>
    uint32_t renderRun(double* outLeft, double* outRight, const OutputRun& run, const RenderSpan& span);
    void captureTail(const RenderSpan& span);
    void mixTail(double* left, double* right, uint32_t n);
    static double nextRandom(uint32_t& state);

    const EngineShared& shared_;

    // Note.
    bool playing_ = false;
    bool releasing_ = false;
    bool sustained_ = false;
    int32_t key_ = -1;
    int32_t channel_ = 0;
    uint64_t order_ = 0;
    int32_t transpose_ = 0;

    // Generator: readers, rings and the look-ahead they fill.
    std::array<Reader, SLOT_COUNT> readers_{};
    struct StepCache {
        double semitones = 1e300;
        uint64_t windows = ~0ull;
        double step = 0.0;
    };
    std::array<StepCache, SLOT_COUNT> steps_{};
    std::array<int64_t, SLOT_COUNT> writtenTo_{};  // per slot, the frame after its last written one
    std::vector<float> rings_;                     // per slot a left then a right channel of RING frames
    std::vector<int8_t> generatedSegment_;         // per generated frame (RING entries), its transition
    std::vector<double> generatedPlace_;           // per generated frame (RING entries), its place
    std::vector<float> overlapLeft_, overlapRight_;
    SpectralMorph spectral_;
    int64_t generatedTo_ = 0;
    int64_t overlapFrom_ = 0;  // spectral frames add nothing before this frame (made already)
    Pitch pitch_{};
    int64_t pendingGlideFrames_ = 0;  // the glide of a new key not yet in the look-ahead           // the pitch at generatedTo_
    double bendTarget_ = 0.0;  // semitones the bend moves toward
    double genMorph_ = 0.0;    // predicted free-timing Morph at generatedTo_
    static constexpr int MARK_CAPACITY = 256;
    static constexpr int64_t MARK_SPACING = 32;  // runs start at least this often, on its multiples
    std::array<Mark, MARK_CAPACITY> marks_{};
    int32_t markFirst_ = 0;
    int32_t markCount_ = 0;
    bool remakePending_ = false;
    int64_t lastRemakeAt_ = INT64_MIN / 2;  // output frame of the last remake
    int64_t catchUpFrom_ = 0;  // a remake's output frame, and the first frame it made again
    int64_t catchUpTo_ = -1;

    // Output.
    int64_t outFrame_ = 0;
    double level_ = 0.0;
    double velocityGain_ = 1.0;
    double velocityTarget_ = 1.0;
    bool pressureSeen_ = false;
    double pressureGain_ = 1.0;
    double pressureTarget_ = 1.0;
    double outMorph_ = 0.0;     // smoothed free-timing Morph at the last output frame
    double morphTarget_ = 0.0;
    std::array<Grain, 4> grains_{};
    uint32_t random_;
    uint32_t entryRandom_;  // the roles grains take entering a Granular transition
    double rhythmShare_ = 0.0;
    int64_t granularUntil_ = -1;  // output frame after the last one rendered Granular
    int32_t granularSegment_ = -1;
    double nowPosition_ = 0.0;
    double nowAmount_ = 0.0;
    int32_t nowSegment_ = 0;
    std::array<double, RENDER_CHUNK> runPlaces_{};
    std::array<double, RENDER_CHUNK> runMorphs_{};
    std::vector<double> scratchLeft_, scratchRight_;  // the voice's frames before they are summed

    // The fading tail of what the voice played before a new note restarted it.
    static constexpr int TAIL_CAPACITY = 2048;
    std::vector<double> tailLeft_, tailRight_, tailScratchLeft_, tailScratchRight_;
    int64_t tailLength_ = 0;
    int64_t tailAt_ = 0;
};

}  // namespace tolvane
