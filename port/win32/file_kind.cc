// What kind of file a path names, without following a final link (a reparse
// point): callers that remove a file they failed to write use it to leave
// devices, links and directories alone.
#include <windows.h>

#include "port/port.h"

namespace llc::port {

bool FileIsRegular(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  constexpr DWORD kNotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return (attributes & kNotRegular) == 0;
}

}  // namespace llc::port
