// Internal RAII guard over an LLC_CRITICAL_SECTION, for the library's own
// locks. The library ignores the results of enter and leave, as its callers
// of the exported wrappers do.
#ifndef LLC_BASE_LOCK_H_
#define LLC_BASE_LOCK_H_

#include "llc/memory.h"
#include "port/port.h"

namespace llc {

class LockGuard {
 public:
  explicit LockGuard(LLC_CRITICAL_SECTION* cs) : cs_(cs) { port::MutexLock(cs_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { port::MutexUnlock(cs_); }

 private:
  LLC_CRITICAL_SECTION* cs_;
};

}  // namespace llc

#endif  // LLC_BASE_LOCK_H_
