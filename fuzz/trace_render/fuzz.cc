// libFuzzer target: llc-trace's text line and JSON object for every record
// the reader finds in arbitrary bytes. The JSON must stay plain ASCII with
// no control characters, whatever the records hold.
#include <cstddef>
#include <cstdint>

#include "render.h"
#include "trace/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  llc::trace::TraceReader reader(std::span<const uint8_t>(data, size));
  llc::trace::Record r;
  while (reader.Next(&r)) {
    (void)llc::tool::RenderLine(r);
    const std::string json = llc::tool::RenderJson(r, "f\x01\"\xE9.log");
    for (unsigned char c : json)
      if (c < 0x20 || c >= 0x7F) __builtin_trap();
    if (json.front() != '{' || json.back() != '}') __builtin_trap();
  }
  return 0;
}
