// The heap behind the two allocator families (their exports are in
// base/exports.cc). Every block is wiped over its whole usable size before
// it goes back to the heap, and no resize happens in place: a resize copies
// into a new block and wipes the old one.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/heap.h"
#include "port/port.h"

namespace llc {
namespace {

TestCountdown g_failAllocation;
#if LLC_TEST_HOOKS
std::atomic<uint64_t> g_allocations{0};
std::atomic<testing::ReleaseObserver> g_observer{nullptr};
std::atomic<void*> g_observerContext{nullptr};
#endif

void* CopyIntoNew(void* block, std::size_t newSize, void* fresh) {
  if (fresh != nullptr && block != nullptr) {
    std::size_t oldSize = port::UsableSize(block);
    std::memcpy(fresh, block, newSize < oldSize ? newSize : oldSize);
  }
  return fresh;
}

}  // namespace

void* HeapAllocate(std::size_t size) {
#if LLC_TEST_HOOKS
  g_allocations.fetch_add(1, std::memory_order_relaxed);
#endif
  if (g_failAllocation.Fires()) return nullptr;
  return std::malloc(size);
}

void* HeapReAllocRelease(void* block, std::size_t newSize) {
  void* fresh = newSize != 0 ? CopyIntoNew(block, newSize, HeapAllocate(newSize)) : nullptr;
  HeapRelease(block);  // also when newSize is 0 and when the allocation failed
  return fresh;
}

void* HeapReAllocKeep(void* block, std::size_t newSize) {
  void* fresh = HeapAllocate(newSize);
  if (fresh == nullptr) return nullptr;  // the old block stays as it was
  if (block == nullptr) return fresh;
  CopyIntoNew(block, newSize, fresh);
  HeapRelease(block);
  return fresh;
}

void HeapRelease(void* block) {
  if (block == nullptr) return;
  std::size_t n = port::UsableSize(block);
  port::Wipe(block, n);
#if LLC_TEST_HOOKS
  if (auto obs = g_observer.load(std::memory_order_acquire))
    obs(block, n, g_observerContext.load(std::memory_order_relaxed));
#endif
  std::free(block);
}

#if LLC_TEST_HOOKS
namespace testing {
void FailAllocationAfter(int skip) { g_failAllocation.Arm(skip); }
uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
void SetReleaseObserver(ReleaseObserver observer, void* context) {
  g_observerContext.store(context, std::memory_order_relaxed);
  g_observer.store(observer, std::memory_order_release);
}
}  // namespace testing
#endif
}  // namespace llc
