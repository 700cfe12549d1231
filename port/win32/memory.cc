// Heap block sizes, the wipe that the compiler keeps, and page memory from
// the system's virtual memory (VirtualAlloc), for the JPEG decoder.
#include <malloc.h>
#include <windows.h>

#include "port/port.h"

namespace llc::port {

void Wipe(void* p, std::size_t n) {
  if (p != nullptr && n != 0) SecureZeroMemory(p, n);
}

// The runtime's own size of a malloc block, which may exceed the request.
std::size_t UsableSize(void* block) { return block ? _msize(block) : 0; }

// Committed pages are zero-filled by the system. A caller that owns a block
// may also hand it to VirtualFree(p, 0, MEM_RELEASE) itself, as clients do
// with the JPEG bitmap.
void* PagesAlloc(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void PagesFree(void* p, std::size_t) {
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace llc::port
