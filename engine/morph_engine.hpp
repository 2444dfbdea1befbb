#pragma once
// The morph engine: one voice that plays a timeline of transitions between up to eight sources.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/engine_settings.hpp"
#include "engine/note_event.hpp"
#include "engine/segment_curve.hpp"
#include "engine/source_view.hpp"
#include "engine/fourier_morph.hpp"

namespace tolvane {

// What the engine reports to the monitor.
struct EngineReport {
    bool playing = false;
    double position = -1.0;  // share 0..1 of the timeline now sounding; -1 when not playing
    double amount = 0.0;
    int32_t segment = 0;
    float meterLeft = 0.0f;
    float meterRight = 0.0f;
};

struct MorphPoint {
    int32_t segment = 0;
    double amount = 0.0;
};

// Output frames that share one segment: from the first one, the position moves by `step`
// (1 forward, -1 backward in ping-pong, 0 at rest) for each further frame.
struct SegmentRun {
    int32_t segment = 0;
    int64_t frames = 1;
    double position = 0.0;
    double step = 0.0;
    bool free = false;  // free timing: each frame's position comes from its smoothed Morph
};

struct RenderSpan;  // what a render span's frames share (output stage)

class MorphEngine {
public:
    // Builds the engine for an output rate and allocates every buffer. Non-audio thread.
    explicit MorphEngine(double rate);

    // Takes a new output rate and refreshes the timeline. Never while process runs.
    void setSampleRate(double rate);
    // Tempo in beats per minute (not above 0 or not finite counts as 120, then at least 20). Audio thread.
    void setTempo(double bpm);
    // Copies the settings in whole and refreshes the timeline. Audio thread.
    void setSettings(const EngineSettings& settings);
    // Stores one engine parameter value; index above 9 ignored. Audio thread.
    void setParameter(int index, double value);
    // Sets a slot's samples; slot above 7 ignored; a view of one frame or none empties it. Audio thread.
    void setSource(int slot, const SourceView& view);
    // Renders `frames` frames, applying the events at their frames in list order. Audio thread.
    void process(float* left, float* right, uint32_t frames, const NoteEvent* events, uint32_t count);
    // Fills the report and decays both meters by 0.6. Audio thread.
    void takeReport(EngineReport& out);

    // Read-only inspection (any thread that owns the engine).
    const EngineSettings& settings() const { return settings_; }
    double rate() const { return rate_; }
    double tempo() const { return tempo_; }
    bool loaded() const { return loaded_; }
    bool playing() const { return playing_; }
    int32_t transpose() const { return transpose_; }
    double velocityGain() const { return velocityGain_; }
    int64_t totalFrames() const { return total_; }
    int32_t segmentCount() const { return segmentCount_; }
    int64_t segmentStart(int k) const { return starts_[static_cast<std::size_t>(k)]; }
    int64_t segmentLength(int k) const { return lengths_[static_cast<std::size_t>(k)]; }
    double positionAt(int64_t frame) const;
    MorphPoint morphAt(double position) const;
    // The segment at output frame `frame` and how many frames (1..limit) from it keep it, with
    // the position at each: what positionAt and morphAt give frame by frame.
    SegmentRun segmentRunAt(int64_t frame, int64_t limit) const;

    // Further inspection for tests and tools (same threads as above).
    bool releasing() const { return releasing_; }
    double level() const { return level_; }
    int64_t outFrame() const { return outFrame_; }
    int64_t generatedTo() const { return generatedTo_; }
    bool needsSpectra() const { return needsSpectra_; }
    double freeMorph() const { return freeMorph_; }
    // Frames the old voice fades over when a new note restarts the timeline while it sounds.
    int64_t retriggerFadeFrames() const;
    int32_t heldKeyCount() const { return heldCount_; }
    double limiterGain() const { return limiterGain_; }

private:
    struct HeldKey {
        int32_t note = 0;
        int32_t transpose = 0;
    };
    struct Reader {
        double position = 0.0;  // in frames of the slot's sound
        bool inUse = false;
    };
    // Where a slot's reader plays and how fast, from its view, its settings and the transpose.
    struct ReadWindow {
        int64_t from = 0;
        int64_t to = 0;
        double step = 0.0;
    };
    struct Grain {
        double age = 0.0;
        int32_t role = 0;  // 0 reads the first sound, 1 the second
        int32_t lookBack = 0;
    };
    // The readers as a run of generated frames began (after the run's set-up): where the
    // look-ahead can be made again from.
    struct ReaderMark {
        int64_t frame = 0;
        std::array<Reader, SLOT_COUNT> readers{};
    };

    // timeline.cpp
    void refreshTimeline();
    int32_t segmentOf(double position) const;
    SegmentCurve curveOf(int32_t segment) const;
    // morph_engine.cpp
    void applyEvent(const NoteEvent& event);
    void removeHeldKey(int32_t note);
    void startTimeline();
    // Renders what the sounding voice would play next into the tail and fades it out over the
    // retrigger fade while the new note fades in (look_ahead.cpp).
    void captureTail();
    void mixTail(float* left, float* right, uint32_t from, uint32_t to);
    // What will be heard changed: the readers go back to their places at the output frame and
    // the rings, overlap buffers and smoothed Morph ahead of it are made again (look_ahead.cpp).
    void rewindLookAhead();
    // Free timing, Morph moved: the smoothed Morph ahead follows the new value (look_ahead.cpp).
    void retargetFreeMorph();
    void clearOverlapAhead();
    void pushMark(int64_t frame);
    // Free timing: the run of generated frames from g that keeps its segments; writes each
    // frame's smoothed Morph (look_ahead.cpp).
    int64_t freeRunAt(int64_t g, int64_t limit, int32_t& ahead, int32_t& behind);
    // The output run from `frame` that keeps its segment, from the generated smoothed Morph.
    SegmentRun freeOutputRunAt(int64_t frame, int64_t limit) const;
    // The amounts of n output frames from `frame` in free timing, from the generated Morph.
    void freeAmounts(const SegmentCurve& curve, int64_t frame, uint32_t n, double* out) const;
    double freePlace(double morph) const;
    double morphTarget() const;
    bool freeTiming() const { return settings_.params[ParamSync] == 0.0; }
    // source_readers.cpp
    void refreshReadWindows();
    // Generates timeline frames until generatedTo reaches `target`, a run of frames at a time.
    void generateTo(int64_t target);
    void generateRun(int64_t from, int64_t count, int32_t ahead, int32_t behind);
    void readRun(int slot, int64_t from, int64_t count);
    void writeSilence(int slot, int64_t from, int64_t count);
    double replayReader(int slot, double position, int64_t frames) const;
    // Makes the spectral frame that ends at generated frame `end` (a multiple of HOP).
    void makeSpectralFrame(int64_t end);
    float* ringLeft(int slot) { return rings_.data() + static_cast<std::size_t>(2 * slot) * RING; }
    float* ringRight(int slot) { return rings_.data() + static_cast<std::size_t>(2 * slot + 1) * RING; }
    // output_stage.cpp
    void render(float* left, float* right, uint32_t from, uint32_t to);
    // Renders `count` frames of one segment run from `at`; returns the frames rendered, fewer
    // when the release ended.
    template <int32_t Type>
    uint32_t renderRun(float* left, float* right, uint32_t at, uint32_t count, const SegmentRun& run,
                       const RenderSpan& span);
    double nextRandom();

    double rate_;
    double tempo_ = 120.0;
    EngineSettings settings_{};
    bool loaded_ = false;
    std::array<int64_t, MAX_TRANSITIONS> starts_{};
    std::array<int64_t, MAX_TRANSITIONS> lengths_{};
    int32_t segmentCount_ = 1;
    int64_t total_ = 0;
    bool needsSpectra_ = false;

    // Voice.
    bool playing_ = false;
    bool releasing_ = false;
    std::array<HeldKey, HELD_KEY_CAPACITY> held_{};
    int32_t heldCount_ = 0;
    int32_t transpose_ = 0;
    double velocityGain_ = 1.0;
    double level_ = 0.0;
    int64_t outFrame_ = 0;
    int64_t generatedTo_ = 0;
    double freeMorph_ = 0.0;    // smoothed Morph at the last output frame (free timing)
    double genMorph_ = 0.0;     // smoothed Morph at the last generated frame
    double morphStep_ = 0.0;    // share of the gap to Morph closed per frame
    std::vector<double> freeMorphAt_;  // smoothed Morph per generated frame, RING entries

    // Places the look-ahead can be made again from (oldest first, a ring of MARK_CAPACITY).
    static constexpr int MARK_CAPACITY = 64;
    static constexpr int64_t MARK_SPACING = 1024;  // a mark at least this often
    std::array<ReaderMark, MARK_CAPACITY> marks_{};
    int32_t markFirst_ = 0;
    int32_t markCount_ = 0;
    bool markNext_ = true;  // the next run starts with a mark

    // The fading tail of a voice that a new note restarted.
    static constexpr int TAIL_CAPACITY = 2048;
    std::vector<float> tailLeft_, tailRight_, tailScratch_;
    int64_t tailLength_ = 0;
    int64_t tailAt_ = 0;

    // Sources and look-ahead.
    std::array<SourceView, SLOT_COUNT> views_{};
    std::array<Reader, SLOT_COUNT> readers_{};
    std::array<ReadWindow, SLOT_COUNT> windows_{};
    std::vector<float> rings_;  // per slot a left then a right channel of RING frames
    // Per slot, the first frame of the silence its ring has held since (NOT_SILENT while it
    // sounds): once RING frames of silence are written the ring is all zero and stays so.
    static constexpr int64_t NOT_SILENT = INT64_MAX;
    std::array<int64_t, SLOT_COUNT> silentFrom_{};
    std::vector<float> overlapLeft_;
    std::vector<float> overlapRight_;
    SpectralMorph spectral_;

    // Output stage.
    std::array<Grain, 4> grains_{};  // GRAIN_COUNT in the output stage
    uint32_t random_ = 0x2468ACEu;
    double rhythmShare_ = 0.0;
    double limiterGain_ = 1.0;
    double meterLeft_ = 0.0;
    double meterRight_ = 0.0;
    double nowPosition_ = 0.0;
    double nowAmount_ = 0.0;
    int32_t nowSegment_ = 0;
};

}  // namespace tolvane
