// Every test hook of the library, behind one switch: the compile definition
// LLC_TEST_HOOKS. The tests link a build of the library with it (llc_test);
// the installed libraries are built without it, and there a hook is a
// constant the optimiser folds away and the llc::testing functions do not
// exist (tests/check_no_hooks.sh checks the shipped files with nm).
#ifndef LLC_BASE_TEST_HOOKS_H_
#define LLC_BASE_TEST_HOOKS_H_

#include <cstddef>
#include <cstdint>

#if LLC_TEST_HOOKS
#include <atomic>
#endif

#include "llc/memory.h"
#include "port/port.h"

namespace llc {

#if LLC_TEST_HOOKS
inline constexpr bool kTestHooks = true;
#else
inline constexpr bool kTestHooks = false;
#endif

// A value a test may set, read by the library: with the hooks an atomic that
// starts at `Initial`; without them the constant `Initial`.
template <typename T, T Initial>
class TestSwitch {
 public:
#if LLC_TEST_HOOKS
  T Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(T value) { value_.store(value, std::memory_order_relaxed); }
  T Exchange(T value) { return value_.exchange(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_{Initial};
#else
  static constexpr T Get() { return Initial; }
  static constexpr T Exchange(T) { return Initial; }
#endif
};

// A failure a test arms: after Arm(skip) the next `skip` calls of Fires()
// answer false, the one after answers true and disarms it (negative skip:
// disarmed, the start). Without the hooks Fires() is the constant false.
class TestCountdown {
 public:
#if LLC_TEST_HOOKS
  void Arm(int skip) { left_.store(skip, std::memory_order_relaxed); }
  bool Fires() {
    int n = left_.load(std::memory_order_relaxed);
    while (n >= 0) {
      if (left_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 0;
    }
    return false;
  }

 private:
  std::atomic<int> left_{-1};
#else
  static constexpr bool Fires() { return false; }
#endif
};

// The library's lock initialisation and thread-local slot allocation
// (base/test_hooks.cc): LLC_InitializeCriticalSection and port::TlsAlloc,
// unless a test has armed the hooks below to make them fail.
uint32_t InitLock(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode);
int AllocTlsSlot(port::TlsSlot* slot);

// The hooks themselves, defined only in a build with LLC_TEST_HOOKS.
namespace testing {

// base/memory.cc. The next `skip` allocations succeed, the one after fails
// (once). A negative value turns failing off (the default).
void FailAllocationAfter(int skip);
// Allocations made through HeapAllocate since the process started.
uint64_t AllocationCount();
// Called for every release after the wipe and before the block goes back to
// the heap, with the block and the number of bytes wiped. Null turns it off.
using ReleaseObserver = void (*)(const void* block, std::size_t wipedBytes, void* context);
void SetReleaseObserver(ReleaseObserver observer, void* context);

// trace/file_writer.cc. Called after every write to a trace file and every
// change of its length, while the writer holds the file's locks, with the
// trace file's path. Null turns it off.
using TraceFileObserver = void (*)(const char* tracePath, void* context);
void SetTraceFileObserver(TraceFileObserver observer, void* context);

// base/test_hooks.cc. Makes a lock initialisation of the control fail: the next
// `skip` ones succeed, the one after fails once with `result` and the system
// error `error` (negative skip: off). Counts fileLock, ctrlLock and record
// locks.
void FailStatusLockInitAfter(int skip, uint32_t result, uint32_t error);
// Makes the next thread-local slot allocation fail with `error` (0: off).
void FailTlsAlloc(int error);

// crypto/. Makes the library behave as on a processor without AES
// instructions while `masked` is true (AESSetKey refuses implementation 1,
// the counter mode uses the portable code).
void MaskHardwareAES(bool masked);
// Makes GCM use the portable GHASH while `masked` is true, as on a
// processor without carry-less multiplication.
void MaskHardwareGhash(bool masked);

// imaging/jpeg/. false: every block takes the exact reader (true again: the
// fast path for plain data where it may run). Both give the same bytes.
void JpegAllowFastReader(bool allow);
// Makes JpegUseVector() answer false (true: back to the processor's answer).
void JpegAllowVector(bool allow);
// Empties the page cache (its blocks go back to the system) and reports how
// many blocks it held.
int JpegPageCacheDrain();

// imaging/. Makes ImagingUseVector() answer false (true: back to the
// processor's answer).
void ImagingAllowVector(bool allow);

}  // namespace testing
}  // namespace llc

#endif  // LLC_BASE_TEST_HOOKS_H_
