// Page memory for the JPEG decoder's work pool and bitmaps: anonymous private
// mappings, which the kernel hands out zero-filled and page aligned.
#include <sys/mman.h>
#include <unistd.h>

#include "port/port.h"

namespace llc::port {

void* PagesAlloc(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void PagesFree(void* p, std::size_t bytes) {
  if (p != nullptr && bytes != 0) munmap(p, bytes);
}

std::size_t PageSize() {
  long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096u;
}

}  // namespace llc::port
