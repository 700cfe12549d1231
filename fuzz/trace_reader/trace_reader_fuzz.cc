// Feeds arbitrary bytes to the trace reader as a file image: it must walk,
// unscramble and decode without reading out of bounds, and always end.
#include <cstddef>
#include <cstdint>

#include "trace/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  llc::trace::TraceReader reader(std::span<const uint8_t>(data, size));
  llc::trace::Record r;
  size_t records = 0;
  while (reader.Next(&r)) {
    ++records;
    (void)r.PointA();
    (void)r.PointExtra();
    (void)r.Error();
    (void)r.Text();
    // Every record takes at least 40 bytes, so the walk is bounded.
    if (records > size / 40 + 1) __builtin_trap();
  }
  (void)llc::trace::ProblemText(reader.problem());
  return 0;
}
