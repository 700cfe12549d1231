// The record scan over a span of records lying back to back, shared by the
// ring (to find where older records start) and the block write (to find
// how many whole records fit into the room left in a file).
#ifndef LLC_TRACE_RECORD_SCAN_H_
#define LLC_TRACE_RECORD_SCAN_H_

#include <cstdint>
#include <optional>

#include "trace/format.h"

namespace llc::trace {

enum class ScanMode {
  kSkip,  // the first record boundary at or after `need`, or the end of the records
  kFit,   // the length of the longest run of whole records not longer than `need`
};

// Scans the records in [s, e) of `base`; offsets in the result count from s.
// None when the span holds no record at its start, or when a record's length
// runs past e. Never reads at or beyond e.
inline std::optional<uint32_t> RecordScan(const uint8_t* base, uint32_t s, uint32_t e, uint32_t need,
                                          ScanMode mode) {
  uint32_t o = 0;
  for (;;) {
    const uint32_t at = s + o;
    // A record needs its magic and its length field inside the span.
    if (at >= e || e - at < rec::kLength + 2 || !HasRecordMagic(base + at) ||
        LoadLE16(base + at + rec::kLength) == 0) {
      if (o != 0) return o;
      return std::nullopt;
    }
    const uint32_t length = LoadLE16(base + at + rec::kLength);
    if (mode == ScanMode::kSkip ? o >= need : o + length > need) return o;
    o += length;
    if (static_cast<uint64_t>(s) + o > e) return std::nullopt;
  }
}

}  // namespace llc::trace

#endif  // LLC_TRACE_RECORD_SCAN_H_
