// Internal heap helpers shared by the library, and the test seam through
// which tests make allocations fail and watch what a release wipes.
#ifndef LLC_BASE_HEAP_H_
#define LLC_BASE_HEAP_H_

#include <cstddef>
#include <cstdint>

namespace llc {

// Allocates `size` bytes from the runtime heap (honouring the test seam).
// Every allocation of the library goes through here, by way of LLCMAlloc.
void* HeapAllocate(std::size_t size);
// Wipes the block's whole usable size, then releases it. Null is ignored.
void HeapRelease(void* block);

// RAII owner of an LLCMAlloc block; wipes and releases it on scope exit.
class HeapBlock {
 public:
  HeapBlock() = default;
  explicit HeapBlock(void* p) : p_(p) {}
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  HeapBlock& operator=(HeapBlock&& o) noexcept {
    if (this != &o) {
      HeapRelease(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~HeapBlock() { HeapRelease(p_); }
  void* get() const { return p_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(p_);
  }
  void* release() {
    void* p = p_;
    p_ = nullptr;
    return p;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void* p_ = nullptr;
};

namespace testing {

// The next `skip` allocations succeed, the one after fails (once). A negative
// value turns failing off (the default).
void FailAllocationAfter(int skip);
// Allocations made through HeapAllocate since the process started.
uint64_t AllocationCount();

// Called for every release after the wipe and before the block goes back to
// the heap, with the block and the number of bytes wiped. Null turns it off.
using ReleaseObserver = void (*)(const void* block, std::size_t wipedBytes, void* context);
void SetReleaseObserver(ReleaseObserver observer, void* context);

}  // namespace testing
}  // namespace llc

#endif  // LLC_BASE_HEAP_H_
