// Record classes and the data scrambling of the trace file format.
#include "trace/format.h"

#include <cstddef>

#include "llc/tracefile.h"

namespace {
// The byte offsets used here are those of the public header structs.
static_assert(sizeof(TraceFileHeader) == llc::trace::kFileHeaderBytes);
static_assert(sizeof(TraceRecordHeader) == llc::trace::kRecordHeaderBytes);
static_assert(offsetof(TraceRecordHeader, kind) == llc::trace::rec::kKind);
static_assert(offsetof(TraceRecordHeader, length) == llc::trace::rec::kLength);
static_assert(offsetof(TraceRecordHeader, timeFlags) == llc::trace::rec::kTimeFlags);
static_assert(offsetof(TraceRecordHeader, sequence) == llc::trace::rec::kSequence);
static_assert(offsetof(TraceRecordHeader, time) == llc::trace::rec::kSeconds);
static_assert(offsetof(TraceRecordHeader, statusId) == llc::trace::rec::kStatusId);
static_assert(offsetof(TraceRecordHeader, microseconds) == llc::trace::rec::kMicros);
static_assert(offsetof(TraceRecordHeader, ownerThreadId) == llc::trace::rec::kOwnerThreadId);
}  // namespace

namespace llc::trace {

void Scramble(std::span<const uint8_t> in, uint8_t* out, uint32_t key, uint32_t total) {
  const size_t n = in.size();
  size_t o = 0;
  // Whole 4-byte groups of the record's data: the group at o is whole when
  // o + 4 <= total; a prefix shorter than the record can end inside one, so
  // such a group is mixed bytewise with the bytes of its word.
  for (; o + 4 <= total && o < n; o += 4) {
    const uint32_t r = total - static_cast<uint32_t>(o);
    const uint32_t mix = GroupMix(r, key);
    if (o + 4 <= n) {
      StoreLE32(out + o, LoadLE32(in.data() + o) ^ mix);
    } else {
      for (size_t i = o; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] ^ (mix >> (8 * (i - o))));
    }
  }
  for (; o < n; ++o) {
    const uint32_t r = total - static_cast<uint32_t>(o);
    out[o] = static_cast<uint8_t>(~(in[o] ^ (key % kTailModulusK) ^ (r % kTailModulusR)));
  }
}

}  // namespace llc::trace
