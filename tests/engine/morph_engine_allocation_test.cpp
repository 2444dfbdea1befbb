// The audio thread's engine calls allocate nothing: a replaced global operator new counts every
// allocation made while the count is switched on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "morph_engine_test_support.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tolvane {
namespace {

using namespace testing;

TEST(MorphEngineAllocation, AudioThreadCallsAllocateNothing) {
    Rig rig;
    EngineSettings s = measuringSettings(6);
    setTransition(s, 0, Crossfade, 0.05, {0.0f, 1.0f});
    setTransition(s, 1, Spectral, 0.05, {0.0f, 1.0f, 0.2f});
    setTransition(s, 2, Vocoder, 0.05, {0.0f, 1.0f});
    setTransition(s, 3, Granular, 0.05, {0.0f, 0.5f, 1.0f});
    setTransition(s, 4, Rhythmic, 0.05, {0.0f, 1.0f});
    rig.sound(0, sine(300.0, 4800), sine(310.0, 4800));
    rig.sound(1, sine(500.0, 4800));
    rig.sound(2, sine(700.0, 4800, 0.2));
    rig.sound(3, sine(900.0, 48000));
    rig.sound(4, constant(0.2f, 2));
    rig.sound(5, sine(120.0, 44100), {}, 44100.0);
    const SourceView emptied{};

    std::vector<float> left(512), right(512);
    // Sixteen keys with the performer's controllers, then releases, a pedal and a new note.
    std::vector<NoteEvent> first;
    for (int k = 0; k < 16; ++k) first.push_back(noteOn(48 + 2 * k, 0.8, static_cast<uint32_t>(10 + k)));
    first.push_back(controller(64, 127, 0, 40));
    first.push_back(controller(1, 90, 0, 50));
    first.push_back(channelPressure(70, 0, 60));
    first.push_back(polyPressure(50, 20, 0, 70));
    const NoteEvent second[] = {noteOff(50, 5), noteOff(48, 400), controller(64, 0, 0, 450), noteOn(47, 0.5, 500)};
    const NoteEvent third[] = {allNotesOff(0), allSoundOff(200), noteOn(72, 1.0, 201)};

    // The hook counts (the vector and its storage), then the count starts from zero.
    counting = true;
    std::vector<int>* volatile probe = new std::vector<int>(3);
    delete probe;
    EXPECT_EQ(allocations.exchange(0), 2);

    for (const int voices : {1, 16}) {
        s.voices = voices;
        for (double mode : {0.0, 1.0, 2.0}) {
            s.params[ParamPlayMode] = mode;
            for (double sync : {1.0, 0.0}) {
                s.params[ParamSync] = sync;
                rig.engine->setSettings(s);
                rig.engine->setTempo(100.0 + 20.0 * mode);
                for (int block = 0; block < 320; ++block) {
                    const NoteEvent* events = nullptr;
                    uint32_t count = 0;
                    if (block == 0) events = first.data(), count = static_cast<uint32_t>(first.size());
                    if (block == 120) events = second, count = 4;
                    if (block == 240) events = third, count = 3;
                    if (block == 100) rig.engine->setParameter(ParamMorph, 0.7);
                    if (block == 200) rig.engine->setSource(4, emptied);
                    // A bend and a tempo that move every block.
                    const NoteEvent bend = pitchBend(8192 + 20 * (block / 8));
                    rig.engine->setTempo(100.0 + 20.0 * mode + 0.1 * block);
                    rig.engine->process(left.data(), right.data(), 512, events, count);
                    rig.engine->process(left.data(), right.data(), 0, &bend, 1);
                    EngineReport report;
                    rig.engine->takeReport(report);
                }
            }
        }
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace tolvane
