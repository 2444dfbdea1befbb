#pragma once
// The morph engine: voices that play a timeline of transitions between up to eight sources,
// the performer's controllers, and the output stage they share.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/engine_settings.hpp"
#include "engine/engine_shared.hpp"
#include "engine/note_event.hpp"
#include "engine/output_stage.hpp"
#include "engine/performer_controls.hpp"
#include "engine/segment_curve.hpp"
#include "engine/source_view.hpp"
#include "engine/timeline.hpp"
#include "engine/voice.hpp"
#include "engine/voice_manager.hpp"

namespace tolvane {

// What the engine reports to the monitor.
struct EngineReport {
    bool playing = false;
    double position = -1.0;  // share 0..1 of the timeline now sounding; -1 when not playing
    double amount = 0.0;
    int32_t segment = 0;
    float meterLeft = 0.0f;
    float meterRight = 0.0f;
    // Every sounding voice, oldest note first; the fields above are the newest's.
    int32_t voiceCount = 0;
    std::array<VoiceReport, MAX_VOICES> voices{};
};

class MorphEngine : private VoicePreparer {
public:
    // Builds the engine for an output rate and allocates every buffer. Non-audio thread.
    explicit MorphEngine(double rate);
    MorphEngine(MorphEngine&&) noexcept;
    MorphEngine& operator=(MorphEngine&&) noexcept;
    ~MorphEngine();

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

    // Read-only inspection (any thread that owns the engine). Voice values are the newest
    // sounding voice's (the one voice with Voices 1).
    const EngineSettings& settings() const { return shared_->settings; }
    double rate() const { return shared_->rate; }
    double tempo() const { return shared_->tempo; }
    bool loaded() const { return shared_->loaded; }
    bool playing() const;
    int32_t transpose() const { return newestOrFirst().transpose(); }
    double velocityGain() const { return newestOrFirst().velocityGain(); }
    int64_t totalFrames() const { return shared_->timeline.total(); }
    int32_t segmentCount() const { return shared_->timeline.segmentCount(); }
    int64_t segmentStart(int k) const { return shared_->timeline.start(k); }
    int64_t segmentLength(int k) const { return shared_->timeline.length(k); }
    // The place that sounds at output frame `frame` of a note (free timing: at the smoothed Morph).
    double positionAt(int64_t frame) const;
    MorphPoint morphAt(double position) const;
    // The segment at output frame `frame` and how many frames (1..limit) from it keep it, with
    // the position at each: what positionAt and morphAt give frame by frame.
    SegmentRun segmentRunAt(int64_t frame, int64_t limit) const;

    // Further inspection for tests and tools (same threads as above).
    bool releasing() const { return newestOrFirst().releasing(); }
    double level() const { return newestOrFirst().level(); }
    int64_t outFrame() const { return newestOrFirst().outFrame(); }
    int64_t generatedTo() const { return newestOrFirst().generatedTo(); }
    bool needsSpectra() const { return shared_->timeline.needsSpectra(); }
    double freeMorph() const;
    // Frames a voice fades over when a new note takes it while it sounds.
    int64_t retriggerFadeFrames() const;
    int32_t heldKeyCount() const { return manager_.heldKeyCount(); }
    double limiterGain() const { return output_.limiterGain(); }
    int32_t soundingVoices() const;
    const PerformerControls& controls() const { return controls_; }

private:
    void applyEvent(const NoteEvent& event);
    void applyControl(const NoteEvent& event);
    void render(float* left, float* right, uint32_t from, uint32_t to);
    RenderSpan makeSpan() const;
    void refreshReadWindows();
    void refreshMorphTargets();
    double morphTargetOf(int32_t channel) const;
    int64_t glideFrames() const;
    const Voice& newestOrFirst() const;
    void prepare(Voice& voice, int32_t channel) override;

    std::unique_ptr<EngineShared> shared_;  // voices keep a reference: it never moves
    VoiceManager::Voices voices_;
    VoiceManager manager_;
    PerformerControls controls_;
    OutputStage output_;
    std::vector<double> sumLeft_, sumRight_;
    VoiceReport lastReport_{};
};

}  // namespace tolvane
