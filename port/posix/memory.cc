// Heap block sizes and the wipe that the compiler keeps.
#include <malloc.h>
#include <string.h>

#include "port/port.h"

namespace llc::port {

void Wipe(void* p, std::size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

std::size_t UsableSize(void* block) { return block ? malloc_usable_size(block) : 0; }

}  // namespace llc::port
