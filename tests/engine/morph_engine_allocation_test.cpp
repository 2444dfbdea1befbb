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
    const NoteEvent first[] = {noteOn(60, 0.8, 10), noteOn(67, 1.0, 300)};
    const NoteEvent second[] = {noteOff(67, 5), noteOff(60, 400), noteOn(48, 0.5, 500)};
    const NoteEvent third[] = {allNotesOff(0), allSoundOff(200), noteOn(72, 1.0, 201)};

    // The hook counts (the vector and its storage), then the count starts from zero.
    counting = true;
    std::vector<int>* volatile probe = new std::vector<int>(3);
    delete probe;
    EXPECT_EQ(allocations.exchange(0), 2);

    for (double mode : {0.0, 1.0, 2.0}) {
        s.params[ParamPlayMode] = mode;
        for (double sync : {1.0, 0.0}) {
            s.params[ParamSync] = sync;
            rig.engine->setSettings(s);
            rig.engine->setTempo(100.0 + 20.0 * mode);
            for (int block = 0; block < 400; ++block) {
                const NoteEvent* events = nullptr;
                uint32_t count = 0;
                if (block == 0) events = first, count = 2;
                if (block == 150) events = second, count = 3;
                if (block == 300) events = third, count = 3;
                if (block == 100) rig.engine->setParameter(ParamMorph, 0.7);
                if (block == 200) rig.engine->setSource(4, emptied);
                rig.engine->process(left.data(), right.data(), 512, events, count);
                EngineReport report;
                rig.engine->takeReport(report);
            }
        }
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace tolvane
