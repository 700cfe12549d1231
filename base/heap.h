// Internal heap helpers shared by the library. Tests make allocations fail
// and watch what a release wipes through the hooks of base/test_hooks.h.
#ifndef LLC_BASE_HEAP_H_
#define LLC_BASE_HEAP_H_

#include <cstddef>
#include <cstdint>

#include "base/test_hooks.h"

namespace llc {

// Allocates `size` bytes from the runtime heap (honouring the allocation countdown of the test hooks).
// Every allocation of the library goes through here, by way of LLCMAlloc.
void* HeapAllocate(std::size_t size);
// Wipes the block's whole usable size, then releases it. Null is ignored.
void HeapRelease(void* block);
// The resizes never grow a block in place: the contents (as far as they fit)
// move into a new block and the old one is wiped and released.
// LLCReAlloc's form: the old block is released whatever happens; a newSize
// of 0 or a failed allocation gives null.
void* HeapReAllocRelease(void* block, std::size_t newSize);
// HVrealloc's form: a failed allocation gives null and leaves the old block
// as it was; a null block gives a fresh one.
void* HeapReAllocKeep(void* block, std::size_t newSize);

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

}  // namespace llc

#endif  // LLC_BASE_HEAP_H_
