// Global allocation hooks for the plug-in tests: every operator new and delete passes here.
#include "allocation_counter.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tolvane::testing {
namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};

// Over-aligned blocks come from malloc too (aligned_alloc is not everywhere): the block starts
// at the first aligned address after a pointer-sized slot that keeps malloc's address.
void* allocateAligned(std::size_t size, std::size_t alignment) {
    void* raw = std::malloc(size + alignment + sizeof(void*));
    if (raw == nullptr) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    void** aligned = reinterpret_cast<void**>((start + alignment - 1) & ~std::uintptr_t(alignment - 1));
    aligned[-1] = raw;
    return aligned;
}

void* allocate(std::size_t size, std::size_t alignment) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment > 0 ? allocateAligned(size, alignment) : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    if (counting) frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

void releaseAligned(void* p) noexcept {
    if (p == nullptr) return;
    if (counting) frees.fetch_add(1, std::memory_order_relaxed);
    std::free(static_cast<void**>(p)[-1]);
}
}  // namespace

void countAllocationsOnThisThread(bool on) { counting = on; }
AllocationCounts countedAllocations() { return {allocations.load(), frees.load()}; }

}  // namespace tolvane::testing

using tolvane::testing::allocate;
using tolvane::testing::release;
using tolvane::testing::releaseAligned;

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
