// The trace file format: byte offsets of the two headers, little-endian
// load/store helpers, the record classes and the data scrambling. Everything
// that writes or reads trace files goes through here, so the byte layout is
// defined once (docs/trace-format.md is its description for other programs).
#ifndef LLC_TRACE_FORMAT_H_
#define LLC_TRACE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/byte_order.h"

namespace llc::trace {

constexpr uint32_t kFileHeaderBytes = 12;
constexpr uint32_t kRecordHeaderBytes = 40;
constexpr uint32_t kMaxRecordBytes = 65535;
constexpr uint32_t kMaxDataBytes = kMaxRecordBytes - kRecordHeaderBytes;  // 65,495

// Moduli of the tail-byte scrambling (bytes behind the last whole 4-byte
// group). Every writer and reader of trace files must use these values.
constexpr uint32_t kTailModulusK = 251;  // applied to k = milliseconds + sequence
constexpr uint32_t kTailModulusR = 241;  // applied to r = bytes left from the offset

// Offsets within the record header.
namespace rec {
constexpr size_t kMagic = 0, kVersion = 4, kKind = 6, kCategory = 7, kId = 8, kLength = 10,
                 kTimeFlags = 12, kSequence = 14, kProcessId = 16, kThreadId = 20, kSeconds = 24,
                 kMilliseconds = 30, kStatusId = 32, kMicros = 34, kOwnerThreadId = 36;
}  // namespace rec

inline constexpr char kFileMagic[4] = {'Q', 'L', 'X', 'H'};
inline constexpr char kRecordMagic[4] = {'Q', 'L', 'X', 'D'};

inline bool HasFileMagic(const uint8_t* p) { return std::memcmp(p, kFileMagic, 4) == 0; }
inline bool HasRecordMagic(const uint8_t* p) { return std::memcmp(p, kRecordMagic, 4) == 0; }

// The 12-byte file header for a given end offset.
inline void StoreFileHeader(uint8_t* out, uint32_t endOffset) {
  std::memcpy(out, kFileMagic, 4);
  StoreLE32(out + 4, 0);
  StoreLE32(out + 8, endOffset);
}

// The end offset that a 12-byte read at offset 0 gives: 12 when fewer bytes
// arrived, the magic is wrong or the stored end is 12 or less.
inline uint32_t EndOffsetOf(const uint8_t* header, size_t got) {
  if (got < kFileHeaderBytes || !HasFileMagic(header)) return kFileHeaderBytes;
  uint32_t end = LoadLE32(header + 8);
  return end <= kFileHeaderBytes ? kFileHeaderBytes : end;
}

// The time fields of a record header: seconds and milliseconds of the
// system clock, and the 20-bit microsecond count split over the high nibble
// of byte 12 (whose low nibble is always 3) and the 16-bit field at 34.
inline void StoreRecordTime(uint8_t* header, uint32_t seconds, uint16_t milliseconds, uint32_t micros) {
  header[rec::kTimeFlags] = static_cast<uint8_t>(3u | (((micros >> 16) & 0xFu) << 4));
  StoreLE32(header + rec::kSeconds, seconds);
  StoreLE16(header + 28, 0);
  StoreLE16(header + rec::kMilliseconds, milliseconds);
  StoreLE16(header + rec::kMicros, micros & 0xFFFFu);
}

// Record class bits of a category (0 for categories that no mask takes).
constexpr uint32_t kClassMark = 0x10000000u;
constexpr uint32_t ClassOfCategory(uint8_t category) {
  switch (category) {
    case 32:
    case 33:
    case 34:
      return 0x00000001u;
    case 17:
      return 0x00000002u;
    case 0:
    case 1:
    case 2:
      return 0x00000004u;
    case 48:
    case 64:
      return 0x00000008u;
    case 16:
      return 0x00000010u;
    default:
      return 0;
  }
}

// The scrambling key of a record: its milliseconds plus its sequence number.
inline uint32_t ScrambleKey(uint16_t milliseconds, uint16_t sequence) {
  return static_cast<uint32_t>(milliseconds) + sequence;
}

// Scrambles (or, applied to stored bytes, unscrambles) `in` into `out`, both
// in.size() bytes; in and out may be the same buffer. `total` is the record's
// data length n, which the mixing counts from; `in` holds the first
// in.size() <= n bytes of it (a record cut to fit a file keeps a prefix).
void Scramble(std::span<const uint8_t> in, uint8_t* out, uint32_t key, uint32_t total);

// What a whole 4-byte group r bytes before the end of the data is XORed with.
inline uint32_t GroupMix(uint32_t r, uint32_t key) { return ~((r + r * 65536u) ^ key); }

// The whole record's data. Data of whole groups only (a point record's 4
// bytes, say) is mixed here without the call and the tail handling.
inline void Scramble(std::span<const uint8_t> in, uint8_t* out, uint32_t key) {
  const uint32_t n = static_cast<uint32_t>(in.size());
  if ((n & 3u) != 0) {
    Scramble(in, out, key, n);
    return;
  }
  for (uint32_t o = 0; o < n; o += 4) StoreLE32(out + o, LoadLE32(in.data() + o) ^ GroupMix(n - o, key));
}

}  // namespace llc::trace

#endif  // LLC_TRACE_FORMAT_H_
