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

  std::memcpy(dest, composed, sizeof composed);
  *extPos = static_cast<uint8_t>(ExtensionPosition(std::string_view(composed, length), length - nameLen));
  return kComposeOk;
}

size_t ExtensionPosition(std::string_view path, size_t nameStart) {
  // Backwards over the name but its first character; a separator ends the
  // search (the dot before it belongs to a directory inside the name).
  for (size_t i = path.size(); i > nameStart + 1; --i) {
    if (path[i - 1] == port::kPathSeparator) break;
    if (path[i - 1] == '.') return i - 1;
  }
  return path.size();
}

size_t FormatGenerationName(std::string_view path, size_t extPos, unsigned k, char* out, size_t capacity) {
  const size_t at = extPos < path.size() ? extPos : path.size();
  char number[16];
  const int digits = std::snprintf(number, sizeof number, "%02u", k);
  const size_t length = path.size() + static_cast<size_t>(digits);
  if (capacity > 0) {
    // The name, cut to capacity - 1 bytes and terminated.
    size_t n = 0;
    auto put = [&](std::string_view part) {
      const size_t take = part.size() < capacity - 1 - n ? part.size() : capacity - 1 - n;
      std::memcpy(out + n, part.data(), take);
      n += take;
    };
    put(path.substr(0, at));
    put(std::string_view(number, static_cast<size_t>(digits)));
    put(path.substr(at));
    out[n] = '\0';
  }
  return length;
}

bool GenerationFileName(const char* path, uint8_t extPos, unsigned k, char* out, size_t capacity) {
  if (capacity > 0) out[0] = '\0';
  if (path == nullptr) return false;
  char name[kMaxGenerationName + 1];
  const size_t n = FormatGenerationName(std::string_view(path, strnlen(path, LLC_TRACE_PATH_BYTES)), extPos, k,
                                        name, sizeof name);
  if (n > kMaxGenerationName || n >= capacity) return false;
  std::memcpy(out, name, n + 1);
  return true;
}

}  // namespace llc::trace
