// The engine works a run of frames at a time: a run of one segment must give what positionAt and
// morphAt give frame by frame, and the output must not depend on how the host cuts its blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/fast_trig.hpp"
#include "morph_engine_test_support.hpp"

namespace tolvane {
namespace {

using namespace testing;

struct RunCase {
    const char* name;
    double sync;
    double mode;
    int transitions;
};

EngineSettings runSettings(const RunCase& c) {
    EngineSettings s = measuringSettings(c.transitions + 1);
    s.params[ParamSync] = c.sync;
    s.params[ParamPlayMode] = c.mode;
    s.params[ParamMorph] = 0.6;
    const int32_t types[] = {Crossfade, Granular, Spectral, Rhythmic, Vocoder};
    for (int k = 0; k < c.transitions; ++k)
        setTransition(s, k, types[k % 5], 0.05 + 0.013 * k, {0.0f, 1.0f, 0.25f});
    return s;
}

const RunCase RUN_CASES[] = {
    {"loop, one transition", 1.0, 0.0, 1},      {"loop, four transitions", 1.0, 0.0, 4},
    {"ping-pong, one transition", 1.0, 1.0, 1}, {"ping-pong, three transitions", 1.0, 1.0, 3},
    {"once, three transitions", 1.0, 2.0, 3},   {"free-running", 0.0, 0.0, 3},
};

// Walks frames from `first` to `last` by runs of at most `limit` and checks every frame.
void expectRunsMatchFrames(const MorphEngine& engine, int64_t first, int64_t last, int64_t limit,
                           const std::string& name) {
    for (int64_t f = first; f < last;) {
        const SegmentRun run = engine.segmentRunAt(f, limit);
        ASSERT_GE(run.frames, 1) << name << " frame " << f;
        ASSERT_LE(run.frames, limit) << name << " frame " << f;
        // The amounts of a run, worked out together, are the per-frame ones.
        const int counted = static_cast<int>(std::min<int64_t>(run.frames, 70));
        std::vector<double> amounts(static_cast<std::size_t>(counted));
        const std::size_t k = static_cast<std::size_t>(run.segment);
        SegmentCurve::of(engine.settings().transitions[k], engine.segmentStart(run.segment),
                         engine.segmentLength(run.segment))
            .amountsAt(run.position, run.step, 0, counted, amounts.data());
        for (int64_t j = 0; j < run.frames; ++j) {
            const double position = engine.positionAt(f + j);
            ASSERT_EQ(run.position + run.step * static_cast<double>(j), position)
                << name << " frame " << f + j;
            const MorphPoint point = engine.morphAt(position);
            ASSERT_EQ(point.segment, run.segment) << name << " frame " << f + j;
            if (j < counted) {
                ASSERT_EQ(amounts[static_cast<std::size_t>(j)], point.amount) << name << " frame " << f + j;
            }
        }
        f += run.frames;
    }
}

TEST(MorphEngineRuns, SegmentRunsGiveThePerFramePositionsAndSegments) {
    for (const RunCase& c : RUN_CASES) {
        MorphEngine engine(20000.0);
        engine.setSettings(runSettings(c));
        const int64_t total = engine.totalFrames();
        // Negative frames (the look-behind at a note's start), several wraps and turns.
        for (int64_t limit : {int64_t{1}, int64_t{7}, int64_t{333}, 4 * total})
            expectRunsMatchFrames(engine, -3000, 5 * total + 17, limit, c.name);
        // A tempo change moves the segment boundaries; runs follow at once.
        EngineSettings bars = runSettings(c);
        bars.params[ParamLengthUnit] = 0.0;
        engine.setSettings(bars);
        engine.setTempo(2000.0);
        expectRunsMatchFrames(engine, 0, 3 * engine.totalFrames(), 500, c.name + std::string(" in bars"));
        engine.setTempo(1234.5);
        expectRunsMatchFrames(engine, 0, 3 * engine.totalFrames(), 500, c.name + std::string(" new tempo"));
    }
}

struct TimedEvent {
    int64_t frame;
    NoteEvent event;
};

// Renders `frames` frames in blocks of `block`, each event at its absolute frame, with a tempo
// change at frame `tempoAt`.
Stereo renderInBlocks(const EngineSettings& settings, int64_t frames, int64_t block,
                      const std::vector<TimedEvent>& events, int64_t tempoAt) {
    Rig rig(20000.0);
    rig.engine->setTempo(140.0);
    rig.engine->setSettings(settings);
    rig.sound(0, sine(220.0, 6000, 0.5, 20000.0), sine(330.0, 6000, 0.4, 20000.0));
    rig.sound(1, ramp(9000), {}, 44100.0);
    rig.sound(2, sine(97.0, 3000, 0.7, 20000.0));
    rig.sound(3, sine(500.0, 12000, 0.3, 20000.0), sine(90.0, 12000, 0.3, 20000.0));
    rig.sound(4, sine(1300.0, 5000, 0.2, 20000.0));
    Stereo out;
    out.left.assign(static_cast<std::size_t>(frames), 0.0f);
    out.right.assign(static_cast<std::size_t>(frames), 0.0f);
    for (int64_t done = 0; done < frames;) {
        int64_t n = std::min(block, frames - done);
        if (done < tempoAt) n = std::min(n, tempoAt - done);  // a block ends at the change
        if (done == tempoAt) rig.engine->setTempo(97.0);
        std::vector<NoteEvent> inBlock;
        for (const TimedEvent& e : events) {
            if (e.frame >= done && e.frame < done + n) {
                inBlock.push_back(e.event);
                inBlock.back().frame = static_cast<uint32_t>(e.frame - done);
            }
        }
        rig.engine->process(out.left.data() + done, out.right.data() + done, static_cast<uint32_t>(n),
                            inBlock.data(), static_cast<uint32_t>(inBlock.size()));
        done += n;
    }
    return out;
}

TEST(MorphEngineRuns, OutputDoesNotDependOnTheBlockSize) {
    // A legato key, a release that ends inside a block, a new note and a tempo change.
    const std::vector<TimedEvent> events = {
        {0, noteOn(60)}, {7000, noteOn(67, 0.5)}, {9000, noteOff(67)},
        {11000, noteOff(60)}, {15001, noteOn(55)},
    };
    for (const RunCase& c : RUN_CASES) {
        if (c.sync == 0.0) continue;  // free-running Morph glides per block by design
        EngineSettings s = runSettings(c);
        s.params[ParamLengthUnit] = 0.0;  // bars: the tempo change moves the timeline
        for (int k = 0; k < c.transitions; ++k) s.transitions[static_cast<std::size_t>(k)].length = 0.25;
        s.sources[2].loop = false;
        s.sources[1].start = 0.2;
        s.sources[1].end = 0.7;
        s.sources[3].pitch = 5.0;
        s.params[ParamMix] = 0.8;
        const int64_t frames = 40000;
        const Stereo reference = renderInBlocks(s, frames, 1, events, 23456);
        EXPECT_GT(peakOf(reference.left, 0, static_cast<std::size_t>(frames)), 0.05) << c.name;
        for (int64_t block : {int64_t{37}, int64_t{512}, int64_t{5000}}) {
            const Stereo out = renderInBlocks(s, frames, block, events, 23456);
            EXPECT_EQ(out.left, reference.left) << c.name << " in blocks of " << block;
            EXPECT_EQ(out.right, reference.right) << c.name << " in blocks of " << block;
        }
    }
}

TEST(FastTrig, FadesAndGrainWeightsMatchTheLibraryFunctions) {
    double worst = 0.0;
    for (int i = 0; i <= 100000; ++i) {
        const double x = i / 100000.0;
        double c = 0.0, s = 0.0;
        fasttrig::quarterCosSin(x, c, s);
        worst = std::max(worst, std::fabs(c - std::cos(x * M_PI / 2.0)));
        worst = std::max(worst, std::fabs(s - std::sin(x * M_PI / 2.0)));
        if (i < 100000) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * x);
            worst = std::max(worst, std::fabs(fasttrig::hannOfTurn(x) - hann));
        }
    }
    EXPECT_LT(worst, 1e-15);
    double c = 0.0, s = 1.0;
    fasttrig::quarterCosSin(0.0, c, s);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(s, 0.0);
    fasttrig::quarterCosSin(1.0, c, s);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(s, 1.0);

    // Runs give the single values, also across the grains' wrap at 1.
    std::vector<double> x(103), cs(103), ss(103);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) / 102.0;
    fasttrig::quarterCosSinMany(x.data(), cs.data(), ss.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        fasttrig::quarterCosSin(x[i], c, s);
        EXPECT_EQ(cs[i], c);
        EXPECT_EQ(ss[i], s);
    }
    double ages[4] = {0.0, 0.25, 0.5, 0.999};
    double weights[4 * 9];
    int64_t restart[4 * 9];
    fasttrig::advanceGrains(ages, 0.1, 9, weights, restart);
    double age = 0.999;
    for (int j = 0; j < 9; ++j) {
        age += 0.1;
        const bool wrapped = age >= 1.0;
        if (wrapped) age -= 1.0;
        EXPECT_EQ(restart[4 * j + 3] != 0, wrapped) << j;
        EXPECT_EQ(weights[4 * j + 3], fasttrig::hannOfTurn(age)) << j;
    }
    EXPECT_EQ(ages[3], age);
}

}  // namespace
}  // namespace tolvane
