// libFuzzer target: the trace path composed from a directory and a file
// name of any text (they come from settings files), and its generation file
// names, checked against the same names built with std::string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "port/port.h"
#include "trace/path.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 700) return 0;
  // Directory, NUL, name; a missing NUL leaves the name empty.
  const std::string all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = all.find('\0');
  const std::string dir = all.substr(0, cut);
  std::string name = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  name = name.substr(0, name.find('\0'));

  char dest[LLC_TRACE_PATH_BYTES];
  std::memset(dest, 0x55, sizeof dest);
  uint8_t ext = 0xEE;
  const int rc = llc::trace::ComposePath(dir.c_str(), name.c_str(), dest, &ext);
  if (dir.empty() || name.empty()) {
    Check(rc == llc::trace::kComposeMissing && ext == 0xEE);
    return 0;
  }
  const bool sep = dir.back() != llc::port::kPathSeparator;
  const std::string path = dir + (sep ? std::string(1, llc::port::kPathSeparator) : std::string()) + name;
  if (path.size() > llc::trace::kMaxComposedPath) {
    Check(rc == llc::trace::kComposeTooLong && ext == 0xEE);
    return 0;
  }
  Check(rc == llc::trace::kComposeOk && std::string(dest) == path);
  for (size_t i = path.size(); i < 256; ++i) Check(dest[i] == 0);
  Check(ext <= path.size());

  const unsigned k = 1 + data[0] % 120;
  char number[8];
  std::snprintf(number, sizeof number, "%02u", k);
  const std::string expect = path.substr(0, ext) + number + path.substr(ext);
  char out[300];
  const size_t capacity = 1 + data[0] % sizeof out;
  const bool ok = llc::trace::GenerationFileName(dest, ext, k, out, capacity);
  Check(ok == (expect.size() <= llc::trace::kMaxGenerationName && expect.size() < capacity));
  Check(ok ? std::string(out) == expect : out[0] == '\0');
  return 0;
}
