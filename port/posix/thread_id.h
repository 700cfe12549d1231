// The calling thread's kernel id as ids.cc caches it, for the port code that
// asks for it on every call (a mutex's enter and leave): one thread-local
// load, the call only before the first use on a thread and after a fork.
// Internal to port/posix.
#ifndef LLC_PORT_POSIX_THREAD_ID_H_
#define LLC_PORT_POSIX_THREAD_ID_H_

#include <cstdint>

#include "port/port.h"

namespace llc::port::posix {

// 0 until the thread's first CurrentThreadId, and in a forked child.
extern constinit thread_local uint32_t t_threadId LLC_STATIC_TLS;

inline uint32_t ThisThreadId() {
  const uint32_t id = t_threadId;
  return id != 0 ? id : CurrentThreadId();
}

}  // namespace llc::port::posix

#endif  // LLC_PORT_POSIX_THREAD_ID_H_
