// Composition of trace paths and generation file names.
#include "trace/path.h"

#include <cstdio>
#include <cstring>

#include "port/port.h"

namespace llc::trace {

int ComposePath(const char* directory, const char* name, char (&dest)[LLC_TRACE_PATH_BYTES],
                uint8_t* extPos) {
  if (directory == nullptr || *directory == '\0' || name == nullptr || *name == '\0')
    return kComposeMissing;
  size_t dirLen = std::strlen(directory);
  size_t nameLen = std::strlen(name);
  bool needSeparator = directory[dirLen - 1] != port::kPathSeparator;
  size_t length = dirLen + (needSeparator ? 1 : 0) + nameLen;
  if (dirLen > kMaxComposedPath || nameLen > kMaxComposedPath || length > kMaxComposedPath)
    return kComposeTooLong;

  char composed[256] = {};
  std::memcpy(composed, directory, dirLen);
  size_t at = dirLen;
  if (needSeparator) composed[at++] = port::kPathSeparator;
  std::memcpy(composed + at, name, nameLen);

  // The extension starts at the last dot of the name, not counting a dot
  // that is the name's first character and not looking past a separator.
  size_t ext = length;
  for (size_t i = length - 1; i > length - nameLen; --i) {
    if (composed[i] == port::kPathSeparator) break;
    if (composed[i] == '.') {
      ext = i;
      break;
    }
  }
  std::memcpy(dest, composed, sizeof composed);
  *extPos = static_cast<uint8_t>(ext);
  return kComposeOk;
}

bool GenerationFileName(const char* path, uint8_t extPos, unsigned k, char* out, size_t capacity) {
  if (capacity > 0) out[0] = '\0';
  if (path == nullptr) return false;
  size_t length = strnlen(path, LLC_TRACE_PATH_BYTES);
  size_t at = extPos < length ? extPos : length;
  char name[kMaxGenerationName + 1];
  int n = std::snprintf(name, sizeof name, "%.*s%02u%.*s", static_cast<int>(at), path, k,
                        static_cast<int>(length - at), path + at);
  if (n < 0 || static_cast<size_t>(n) > kMaxGenerationName || static_cast<size_t>(n) >= capacity)
    return false;
  std::memcpy(out, name, static_cast<size_t>(n) + 1);
  return true;
}

}  // namespace llc::trace
