// The rings and the file writer: the ring walk, records larger than their
// ring or file, exact fits, rotation with one and three generations, a ring
// written into a file with little room, foreign files. Files are read back
// with the reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/test_hooks.h"
#include "trace/file_writer.h"
#include "trace/path.h"
#include "trace/reader.h"
#include "trace/ring.h"
#include "trace/test_records.h"
#include "tests/support/temp_dir.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

namespace llc::trace {
namespace {

using testing::MakeFile;
using testing::MakeRecord;
using testing::RecordSpec;
using llc::testing::ScopedTempDir;

std::vector<uint8_t> Record(uint16_t id, uint32_t dataBytes, uint8_t fill = 0x5A) {
  return MakeRecord(RecordSpec{.kind = 4, .category = 48, .id = id, .sequence = id,
                               .data = std::vector<uint8_t>(dataBytes, fill)});
}

class TraceWriter : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.File("trace.bin"); }

  FileTarget Target(uint32_t max, uint8_t generations) const {
    return FileTarget{path_.c_str(), static_cast<uint8_t>(path_.size() - 4), generations, max, nullptr};
  }
  static std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> b;
    std::string e;
    ReadWholeFile(path, &b, &e);
    return b;
  }
  static std::vector<trace::Record> Read(const std::string& path, Problem* problem = nullptr) {
    auto bytes = Bytes(path);
    TraceReader reader(bytes);
    std::vector<trace::Record> out;
    trace::Record r;
    while (reader.Next(&r)) out.push_back(r);
    if (problem) *problem = reader.problem();
    return out;
  }
  static std::vector<uint16_t> Ids(const std::vector<trace::Record>& recs) {
    std::vector<uint16_t> ids;
    for (const auto& r : recs) ids.push_back(r.id);
    return ids;
  }
  void Direct(const FileTarget& t, const std::vector<uint8_t>& rec) {
    DirectWrite(t, rec.data(), rec.data() + 40, static_cast<uint32_t>(rec.size() - 40));
  }
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  std::string Gen(unsigned k) const { return GenerationPath(path_, k); }

  ScopedTempDir dir_{"llc_writer"};
  std::string path_;
};

struct Ring {
  explicit Ring(uint32_t size) : bytes(size) {
    b = TraceBuffer{0xFFFFFFFFu, 1, size, bytes.data(), 0, 0, 0};
  }
  void Append(const std::vector<uint8_t>& rec, const FileTarget& t) {
    RingAppend(b, t, rec.data(), rec.data() + 40, static_cast<uint32_t>(rec.size() - 40));
  }
  std::vector<uint8_t> bytes;
  TraceBuffer b;
};

TEST_F(TraceWriter, RingWalkOfTwelveRecords) {
  Ring ring(1024);
  const FileTarget t = Target(1 << 20, 0);
  for (uint16_t i = 0; i < 10; ++i) ring.Append(Record(i, 60), t);
  EXPECT_EQ(ring.b.writePos, 1000u);
  ring.bytes[1010] = 0xEE;  // stale bytes behind the pass get cleared
  ring.Append(Record(10, 60), t);
  EXPECT_EQ(ring.bytes[1010], 0);
  EXPECT_EQ(ring.b.olderStart, 100u);
  EXPECT_EQ(ring.b.olderEnd, 1000u);
  EXPECT_EQ(ring.b.writePos, 100u);
  ring.Append(Record(11, 60), t);
  EXPECT_EQ(ring.b.olderStart, 200u);
  EXPECT_EQ(ring.b.writePos, 200u);
  RingWrite(ring.b, t);
  // [200, 1000) then [0, 200): records 2 to 11, oldest first.
  Problem p;
  auto recs = Read(path_, &p);
  EXPECT_EQ(p, Problem::kNone);
  EXPECT_EQ(Ids(recs), (std::vector<uint16_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  for (const auto& r : recs) EXPECT_EQ(r.data, std::vector<uint8_t>(60, 0x5A));
  // The ring itself is unchanged by the write; emptying clears it.
  EXPECT_EQ(ring.b.writePos, 200u);
  RingEmpty(ring.b);
  EXPECT_EQ(ring.b.writePos + ring.b.olderStart + ring.b.olderEnd, 0u);
  EXPECT_EQ(std::vector<uint8_t>(ring.bytes), std::vector<uint8_t>(1024, 0));
}

TEST_F(TraceWriter, RecordLargerThanItsRing) {
  Ring ring(1024);
  ring.Append(Record(1, 60), Target(1 << 20, 0));
  ring.Append(Record(2, 2000), Target(1 << 20, 0));
  EXPECT_EQ(ring.b.writePos, 1024u);
  EXPECT_EQ(ring.b.olderStart + ring.b.olderEnd, 0u);
  EXPECT_EQ(LoadLE16(&ring.bytes[10]), 1024);
  EXPECT_EQ(LoadLE16(&ring.bytes[8]), 2);
}

TEST_F(TraceWriter, FullRingIsWrittenFirstWhenAskedTo) {
  Ring ring(1024);
  ring.b.flags = 0x3;
  ring.b.mask = 0x4;
  const FileTarget t = Target(1 << 20, 0);
  for (uint16_t i = 0; i < 11; ++i) ring.Append(Record(i, 60), t);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ring.b.writePos, 100u);
  EXPECT_EQ(ring.b.olderEnd, 0u);
}

// The in-place append of whole records is a shortcut of RingAppend: fed the
// same records, a ring that takes the shortcut whenever it offers itself
// ends every step with the bytes and positions of a ring that never does,
// through wrap-arounds, dropped older records, records longer than the ring
// and positions set by hand (client-writable words).
TEST_F(TraceWriter, InPlaceAppendMatchesRingAppend) {
  std::mt19937 rng(4);
  const FileTarget t = Target(1 << 20, 0);
  uint32_t inPlace = 0, general = 0;
  for (uint32_t size : {1024u, 1000u, 300u, 41u}) {
    Ring fast(size), plain(size);
    for (int step = 0; step < 4000; ++step) {
      const uint32_t pick = rng() % 16;
      const uint32_t n = pick < 10 ? 4 : pick < 14 ? rng() % 200 + 1 : rng() % 1500 + 1;
      const auto rec = Record(static_cast<uint16_t>(step), n, static_cast<uint8_t>(step));
      if (rng() % 64 == 0) {
        const uint32_t w = rng() % (size + 1), s = rng() % (size + 1), e = rng() % (size + 1);
        fast.b.writePos = plain.b.writePos = w;
        fast.b.olderStart = plain.b.olderStart = s;
        fast.b.olderEnd = plain.b.olderEnd = e;
      }
      if (RingAppendInPlace(fast.b, rec.data(), static_cast<uint32_t>(rec.size()))) {
        ++inPlace;
      } else {
        ++general;
        fast.Append(rec, t);
      }
      plain.Append(rec, t);
      ASSERT_EQ(fast.b.writePos, plain.b.writePos) << size << " " << step;
      ASSERT_EQ(fast.b.olderStart, plain.b.olderStart) << size << " " << step;
      ASSERT_EQ(fast.b.olderEnd, plain.b.olderEnd) << size << " " << step;
      ASSERT_EQ(fast.bytes, plain.bytes) << size << " " << step;
    }
  }
  EXPECT_GT(inPlace, 1000u);
  EXPECT_GT(general, 1000u);
  EXPECT_FALSE(std::filesystem::exists(path_));  // no ring asked for a write
}

TEST_F(TraceWriter, MissingFileIsCreated) {
  auto rec = Record(7, 4);
  Direct(Target(1024, 1), rec);
  auto bytes = Bytes(path_);
  ASSERT_EQ(bytes.size(), 12u + 44u);
  EXPECT_TRUE(HasFileMagic(bytes.data()));
  EXPECT_EQ(LoadLE32(&bytes[4]), 0u);
  EXPECT_EQ(LoadLE32(&bytes[8]), 56u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), rec);
}

TEST_F(TraceWriter, ExactFitThenRotation) {
  const FileTarget t = Target(1024, 1);
  Direct(t, Record(1, 1012 - 40));
  EXPECT_EQ(LoadLE32(&Bytes(path_)[8]), 1024u);
  EXPECT_FALSE(port::FileExists(Gen(1).c_str()));
  Direct(t, Record(2, 10));
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{2}));
  EXPECT_FALSE(port::FileExists((path_ + ".rotating").c_str()));
  // With one generation each rotation replaces 01.
  Direct(t, Record(3, 1012 - 40));
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{2}));
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{3}));
}

TEST_F(TraceWriter, DirectRecordLargerThanTheFileIsCut) {
  std::vector<uint8_t> data(2000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  auto rec = MakeRecord(RecordSpec{.kind = 4, .category = 48, .id = 9, .sequence = 77, .data = data});
  Direct(Target(1024, 0), rec);
  auto bytes = Bytes(path_);
  EXPECT_EQ(LoadLE32(&bytes[8]), 1024u);
  EXPECT_EQ(bytes.size(), 1024u);
  auto recs = Read(path_);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_TRUE(recs[0].cut);
  EXPECT_EQ(recs[0].length, 2040);
  EXPECT_EQ(recs[0].data, std::vector<uint8_t>(data.begin(), data.begin() + 972));
}

TEST_F(TraceWriter, RotationWithThreeGenerations) {
  WriteFile(Gen(1), MakeFile({Record(101, 4)}));
  WriteFile(Gen(2), MakeFile({Record(102, 4)}));
  const FileTarget t = Target(1024, 3);
  Direct(t, Record(1, 900));
  Direct(t, Record(2, 900));  // rotates
  EXPECT_EQ(Ids(Read(Gen(3))), (std::vector<uint16_t>{102}));
  EXPECT_EQ(Ids(Read(Gen(2))), (std::vector<uint16_t>{101}));
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{2}));
  Direct(t, Record(3, 900));  // rotates again: 102 is gone
  EXPECT_EQ(Ids(Read(Gen(3))), (std::vector<uint16_t>{101}));
  EXPECT_EQ(Ids(Read(Gen(2))), (std::vector<uint16_t>{1}));
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{2}));
  EXPECT_FALSE(port::FileExists(GenerationPath(path_, 4).c_str()));
}

TEST_F(TraceWriter, RingOfFiveThousandBytesIntoThousandBytesOfRoom) {
  const uint32_t max = 4096;
  const FileTarget t = Target(max, 2);
  // 3,096 bytes of log: 1,000 bytes of room remain.
  std::vector<std::vector<uint8_t>> old;
  old.push_back(Record(900, 3096 - 12 - 40));
  WriteFile(path_, MakeFile(old));
  Ring ring(5120);
  for (uint16_t i = 0; i < 50; ++i) ring.Append(Record(i, 60), t);
  EXPECT_EQ(ring.b.writePos, 5000u);
  RingWrite(ring.b, t);
  std::vector<uint16_t> first{900}, rest;
  for (uint16_t i = 0; i < 10; ++i) first.push_back(i);
  for (uint16_t i = 10; i < 50; ++i) rest.push_back(i);
  EXPECT_EQ(Ids(Read(Gen(1))), first);
  EXPECT_EQ(Ids(Read(path_)), rest);
  EXPECT_EQ(LoadLE32(&Bytes(path_)[8]), 12u + 4000u);
}

TEST_F(TraceWriter, BlockRecordLargerThanTheFile) {
  Ring ring(4096);
  const FileTarget t = Target(1024, 1);
  ring.Append(Record(1, 60), t);
  ring.Append(Record(2, 2000), t);
  ring.Append(Record(3, 60), t);
  RingWrite(ring.b, t);
  // 1 goes to the file, 2 fills a file of its own (cut), 3 starts the next.
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{2}));
  auto gen = Read(Gen(1));
  EXPECT_TRUE(gen[0].cut);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{3}));
}

TEST_F(TraceWriter, ForeignFileIsAnEmptyLog) {
  std::vector<uint8_t> foreign(300, 'x');
  WriteFile(path_, foreign);
  auto rec = Record(5, 20);
  Direct(Target(1 << 20, 1), rec);
  auto bytes = Bytes(path_);
  EXPECT_EQ(bytes.size(), 300u);  // the foreign bytes behind the new end stay
  EXPECT_EQ(LoadLE32(&bytes[8]), 12u + 60u);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{5}));
}

TEST_F(TraceWriter, WithoutGenerationsAFullFileRestarts) {
  const FileTarget t = Target(1024, 0);
  Direct(t, Record(1, 500));
  Direct(t, Record(2, 500));  // does not fit: starts again at 12
  auto bytes = Bytes(path_);
  EXPECT_EQ(LoadLE32(&bytes[8]), 12u + 540u);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{2}));
  EXPECT_FALSE(port::FileExists(Gen(1).c_str()));
}

TEST_F(TraceWriter, TinyMaximumDoesNotLoop) {
  // A maximum of 0 KiB: every record replaces the log, in both writers.
  Ring ring(1024);
  const FileTarget t = Target(0, 1);
  ring.Append(Record(1, 60), t);
  ring.Append(Record(2, 60), t);
  RingWrite(ring.b, t);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{2}));
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{1}));
  Direct(t, Record(3, 60));
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{3}));
}

TEST_F(TraceWriter, RotationCopiesTheLogUpToItsEndOnly) {
  // Behind the end offset: bytes of an earlier pass, which are no part of the log.
  auto file = MakeFile({Record(1, 400)});
  const size_t logBytes = file.size();
  file.insert(file.end(), 300, 'z');
  WriteFile(path_, file);
  Direct(Target(1024, 1), Record(2, 600));
  auto gen = Bytes(Gen(1));
  EXPECT_EQ(gen, std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(logBytes)));
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{2}));
}

TEST_F(TraceWriter, RotationOfAFileShorterThanItsEndOffset) {
  auto file = MakeFile({Record(1, 900)});
  const size_t size = file.size();
  StoreLE32(&file[8], 1020);  // claims more than the file holds
  WriteFile(path_, file);
  Direct(Target(1024, 1), Record(2, 100));
  EXPECT_EQ(Bytes(Gen(1)).size(), size);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{2}));
}

// When the copy into generation 01 cannot be made (here a directory holds
// the copy's name), the log and the generations stay as they were, the
// record that needed the room is dropped, and the next one rotates.
TEST_F(TraceWriter, FailedRotationKeepsTheLogAndTriesAgain) {
  const FileTarget t = Target(1024, 2);
  const std::string blocker = path_ + ".rotating";
  for (bool ring : {false, true}) {
    SCOPED_TRACE(ring ? "ring write" : "direct write");
    std::filesystem::remove(Gen(2));
    WriteFile(Gen(1), MakeFile({Record(101, 4)}));
    WriteFile(path_, MakeFile({Record(1, 900)}));
    const auto log = Bytes(path_), gen1 = Bytes(Gen(1));
    std::filesystem::create_directory(blocker);
    WriteFile(blocker + "/inside", {1, 2, 3});
    Ring r(4096);
    auto write = [&](uint16_t id) {
      if (!ring) return Direct(t, Record(id, 200));
      r.b.writePos = 0;
      r.Append(Record(id, 200), t);
      RingWrite(r.b, t);
    };
    write(2);
    EXPECT_EQ(Bytes(path_), log);
    EXPECT_EQ(Bytes(Gen(1)), gen1);
    EXPECT_FALSE(port::FileExists(Gen(2).c_str()));
    std::filesystem::remove_all(blocker);
    write(3);
    EXPECT_EQ(Ids(Read(Gen(2))), (std::vector<uint16_t>{101}));
    EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{1}));
    EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{3}));
    EXPECT_FALSE(port::FileExists(blocker.c_str()));
  }
}

#if !defined(_WIN32)
// Writes beyond a file size limit fail (EFBIG) as they do on a full disk.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }
  void Set(rlim_t bytes) const {
    struct rlimit l = saved_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  void Lift() const { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  struct rlimit saved_ {};
  void (*oldHandler_)(int) = SIG_DFL;
};

// A record cut short never counts: the header keeps the true end, the next
// record goes there, and the file reads whole without a gap. A block cut
// short counts the records that reached the file whole.
TEST_F(TraceWriter, ShortWritesNeverAdvanceTheEnd) {
  const FileTarget t = Target(1 << 20, 1);
  FileSizeLimit limit;
  Direct(t, Record(1, 100));
  const uint32_t end = 12 + 140;
  limit.Set(end + 100);
  Direct(t, Record(2, 200));  // 240 bytes: cut at the limit
  EXPECT_EQ(LoadLE32(&Bytes(path_)[8]), end);
  Direct(t, Record(3, 20));  // 60 bytes: fits
  EXPECT_EQ(LoadLE32(&Bytes(path_)[8]), end + 60);
  Ring r(4096);
  for (uint16_t id = 10; id < 14; ++id) r.Append(Record(id, 10), t);  // four of 50 bytes
  limit.Set(end + 60 + 120);  // room for two of them and a part of the third
  RingWrite(r.b, t);
  EXPECT_EQ(LoadLE32(&Bytes(path_)[8]), end + 60 + 100);
  limit.Lift();
  Direct(t, Record(4, 20));
  Problem problem = Problem::kNone;
  EXPECT_EQ(Ids(Read(path_, &problem)), (std::vector<uint16_t>{1, 3, 10, 11, 4}));
  EXPECT_EQ(problem, Problem::kNone) << ProblemText(problem);
}
#endif

// What a reader finds in the trace file (and in generation 01) at any moment
// while writers work on it, and what a writer killed at any moment leaves:
// after every write and every change of its length (seen through the
// writer's test hook, with the writer's locks held) the file has a whole
// header and reads as a trace file of whole records. A new file, a foreign
// one and one shorter than a header, written directly and from a ring, with
// rotations in between.
TEST_F(TraceWriter, EveryStateOfTheFileReadsAsATraceFile) {
  struct Seen {
    std::string gen1;
    int changes = 0;
    std::vector<std::string> unsound;
  } seen;
  seen.gen1 = Gen(1);
  auto look = [](const char* path, void* context) {
    auto* s = static_cast<Seen*>(context);
    ++s->changes;
    for (const std::string& file : {std::string(path), s->gen1}) {
      if (file == s->gen1 && !port::FileExists(file.c_str())) continue;
      std::vector<uint8_t> bytes;
      std::string error;
      std::string why;
      if (!ReadWholeFile(file, &bytes, &error)) {
        why = error;
      } else if (bytes.size() < kFileHeaderBytes || !HasFileMagic(bytes.data())) {
        why = "no header in " + std::to_string(bytes.size()) + " bytes";
      } else {
        TraceReader reader(bytes);
        trace::Record r;
        while (reader.Next(&r)) {
        }
        if (reader.problem() != Problem::kNone) why = std::string(ProblemText(reader.problem()));
      }
      if (!why.empty()) s->unsound.push_back("change " + std::to_string(s->changes) + ", " + file + ": " + why);
    }
  };
  llc::testing::SetTraceFileObserver(look, &seen);
  const FileTarget t = Target(1024, 2);
  Ring ring(4096);
  auto ringWrite = [&](uint16_t first, int count) {
    ring.b.writePos = ring.b.olderStart = ring.b.olderEnd = 0;
    for (int i = 0; i < count; ++i) ring.Append(Record(static_cast<uint16_t>(first + i), 60), t);
    RingWrite(ring.b, t);
  };
  // A new file, written directly until it has rotated twice.
  for (uint16_t id = 1; id <= 8; ++id) Direct(t, Record(id, 300));
  EXPECT_EQ(Ids(Read(Gen(1))), (std::vector<uint16_t>{5, 6}));
  std::filesystem::remove(path_);
  // A new file from a ring of 2,000 bytes: it fills, rotates and goes on.
  ringWrite(100, 20);
  EXPECT_EQ(Ids(Read(path_)).size(), 10u);
  // A foreign file, and one shorter than a header, each taken as an empty log.
  WriteFile(path_, std::vector<uint8_t>(300, 'x'));
  Direct(t, Record(200, 20));
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{200}));
  WriteFile(path_, {'Q', 'L', 'X'});
  ringWrite(300, 3);
  EXPECT_EQ(Ids(Read(path_)), (std::vector<uint16_t>{300, 301, 302}));
  llc::testing::SetTraceFileObserver(nullptr, nullptr);
  EXPECT_GT(seen.changes, 30);
  EXPECT_TRUE(seen.unsound.empty()) << seen.unsound.size() << " unsound states, the first: " << seen.unsound[0];
}

TEST_F(TraceWriter, GenerationNames) {
  char out[300];
  ASSERT_TRUE(GenerationFileName("/log/trace.bin", 10, 1, out, sizeof out));
  EXPECT_STREQ(out, "/log/trace01.bin");
  ASSERT_TRUE(GenerationFileName("/log/trace", 10, 12, out, sizeof out));
  EXPECT_STREQ(out, "/log/trace12");
  ASSERT_TRUE(GenerationFileName("/log/trace.bin", 10, 100, out, sizeof out));
  EXPECT_STREQ(out, "/log/trace100.bin");
  EXPECT_FALSE(GenerationFileName("/log/trace.bin", 10, 1, out, 16));
}

}  // namespace
}  // namespace llc::trace
