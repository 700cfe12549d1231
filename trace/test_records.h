// Test helper: builds trace records and files by hand, byte by byte, so that
// reader tests do not depend on the writer.
#ifndef LLC_TRACE_TEST_RECORDS_H_
#define LLC_TRACE_TEST_RECORDS_H_

#include <cstdint>
#include <vector>

#include "trace/format.h"

namespace llc::trace::testing {

struct RecordSpec {
  uint8_t kind = 1, category = 0;
  uint16_t id = 0, sequence = 0, milliseconds = 0, statusId = 0;
  uint32_t micros = 0, pid = 100, tid = 200, seconds = 1700000000, owner = 0;
  std::vector<uint8_t> data;  // in the clear
};

inline std::vector<uint8_t> MakeRecord(const RecordSpec& s) {
  std::vector<uint8_t> r(kRecordHeaderBytes + s.data.size());
  std::memcpy(r.data(), kRecordMagic, 4);
  r[rec::kVersion] = 3;
  r[rec::kKind] = s.kind;
  r[rec::kCategory] = s.category;
  StoreLE16(&r[rec::kId], s.id);
  StoreLE16(&r[rec::kLength], static_cast<uint32_t>(r.size()));
  r[rec::kTimeFlags] = static_cast<uint8_t>(3 | (((s.micros >> 16) & 0xF) << 4));
  StoreLE16(&r[rec::kSequence], s.sequence);
  StoreLE32(&r[rec::kProcessId], s.pid);
  StoreLE32(&r[rec::kThreadId], s.tid);
  StoreLE32(&r[rec::kSeconds], s.seconds);
  StoreLE16(&r[rec::kMilliseconds], s.milliseconds);
  StoreLE16(&r[rec::kStatusId], s.statusId);
  StoreLE16(&r[rec::kMicros], s.micros & 0xFFFF);
  StoreLE32(&r[rec::kOwnerThreadId], s.owner);
  Scramble(s.data, r.data() + kRecordHeaderBytes, ScrambleKey(s.milliseconds, s.sequence));
  return r;
}

// A file of the given records with a correct header.
inline std::vector<uint8_t> MakeFile(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> f(kFileHeaderBytes);
  for (const auto& r : records) f.insert(f.end(), r.begin(), r.end());
  StoreFileHeader(f.data(), static_cast<uint32_t>(f.size()));
  return f;
}

inline std::vector<uint8_t> PointData(uint16_t a, uint16_t b, std::vector<uint8_t> extra = {}) {
  std::vector<uint8_t> d(4);
  StoreLE16(d.data(), a);
  StoreLE16(d.data() + 2, b);
  d.insert(d.end(), extra.begin(), extra.end());
  return d;
}

}  // namespace llc::trace::testing

#endif  // LLC_TRACE_TEST_RECORDS_H_
