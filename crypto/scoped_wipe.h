// Wipes a region of key material (round keys, working keys, keystream,
// counter blocks) when it goes out of scope, with the wipe that the compiler
// cannot remove, so that no secret outlives the call that used it.
#ifndef LLC_CRYPTO_SCOPED_WIPE_H_
#define LLC_CRYPTO_SCOPED_WIPE_H_

#include <cstddef>

#include "port/port.h"

namespace llc::crypto {

class ScopedWipe {
 public:
  ScopedWipe(void* p, std::size_t n) : p_(p), n_(n) {}
  template <typename T>
  explicit ScopedWipe(T& object) : p_(&object), n_(sizeof(T)) {}
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;
  ~ScopedWipe() { port::Wipe(p_, n_); }
  // Narrows the wipe to the part of the region actually used.
  void Resize(std::size_t n) { n_ = n; }

 private:
  void* p_;
  std::size_t n_;
};

}  // namespace llc::crypto

#endif  // LLC_CRYPTO_SCOPED_WIPE_H_
