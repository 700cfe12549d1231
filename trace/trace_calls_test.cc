// The trace calls and the record builder on a context set up by hand:
// records are read back from the file (or caught by an output function) with
// the reader and compared with what was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "llc/thrdstat.h"
#include "llc/trace.h"
#include "port/port.h"
#include "trace/trace_ctrl.h"
#include "trace/format.h"
#include "trace/reader.h"
#include "trace/record_builder.h"
#include "tests/support/temp_dir.h"

namespace llc::trace {
namespace {

constexpr uint32_t kRing = 8192;

// What an output function received.
struct Caught {
  uint32_t id, kind, category, length, headerLength, zero;
  std::vector<uint8_t> header, data;
};
std::vector<Caught>* g_caught = nullptr;

uint32_t Catch(uint32_t id, uint32_t kind, uint32_t category, const void* data, const void* header,
               uint32_t length, uint32_t headerLength, uint32_t zero) {
  const auto* d = static_cast<const uint8_t*>(data);
  const auto* h = static_cast<const uint8_t*>(header);
  g_caught->push_back(Caught{id, kind, category, length, headerLength, zero, std::vector<uint8_t>(h, h + 40),
                             std::vector<uint8_t>(d, d + length)});
  return 0;
}

class TraceCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("calls.trc");
    // The control's parts that the builder uses.
    ASSERT_EQ(port::MutexInit(&g_traceCtrl.fileLock), 0);
    ASSERT_EQ(port::MutexInit(&g_traceCtrl.ctrlLock), 0);
    g_traceCtrl.lockFlags = kFileLockReady | kCtrlLockReady;
    g_traceCtrl.bigScratch = scratch_.data();
    g_perfFreq = port::PerfFrequency();
    std::snprintf(g_traceCtrl.iniInfo.tracePath, sizeof g_traceCtrl.iniInfo.tracePath, "%s/free.trc", dir_.c_str());
    g_traceCtrl.iniInfo.extPos = static_cast<uint8_t>(std::strlen(g_traceCtrl.iniInfo.tracePath) - 4);
    g_traceCtrl.iniInfo.maxFileBytes = 1 << 20;
    g_traceCtrl.iniInfo.traceMask = 0x1F;
    // An active context: points and texts (classes 0x4, 0x10, 0x1, 0x8) go
    // to the file at once, the history ring takes everything.
    std::memset(&record_, 0, sizeof record_);
    record_.statusId = 77;
    record_.threadId = port::CurrentThreadId();
    TraceContext& c = record_.traceContext;
    std::snprintf(c.filePath, sizeof c.filePath, "%s", path_.c_str());
    c.extPos = static_cast<uint8_t>(path_.size() - 4);
    c.generations = 1;
    c.maxFileBytes = 1 << 20;
    c.level = 5;
    c.traceBuffer = TraceBuffer{0x1F, 0, kRing, rings_.data(), 0, 0, 0};
    c.historyBuffer = TraceBuffer{0xFFFFFFFFu, 1, kRing, rings_.data() + kRing, 0, 0, 0};
    ASSERT_EQ(port::MutexInit(&c.lock), 0);
    c.contextFlags = LLC_TRACE_CONTEXT_LOCK | LLC_TRACE_CONTEXT_ACTIVE;
    h_ = &c;
  }
  void TearDown() override {
    port::MutexDestroy(&record_.traceContext.lock);
    port::MutexDestroy(&g_traceCtrl.fileLock);
    port::MutexDestroy(&g_traceCtrl.ctrlLock);
    std::memset(static_cast<void*>(&g_traceCtrl), 0, sizeof g_traceCtrl);
    g_caught = nullptr;
  }
  std::vector<Record> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string e;
    ReadWholeFile(path, &bytes, &e);
    TraceReader reader(bytes);
    std::vector<Record> out;
    Record r;
    while (reader.Next(&r)) out.push_back(r);
    EXPECT_TRUE(reader.problem() == Problem::kNone || reader.problem() == Problem::kEmptyFile);
    return out;
  }
  std::vector<Record> Read() { return Read(path_); }

  llc::testing::ScopedTempDir dir_{"llc_calls"};
  std::string path_;
  ThrdStatus record_;
  ThrdStatHandle h_ = nullptr;
  std::vector<uint8_t> rings_ = std::vector<uint8_t>(2 * kRing);
  std::vector<uint8_t> scratch_ = std::vector<uint8_t>(65536);
};

TEST_F(TraceCalls, PointRecord) {
  EXPECT_EQ(LLCTrace_Point(nullptr, 5, 0, 1, 2), 0x00010002u);
  EXPECT_EQ(LLCTrace_Point(h_, 5, 0, 0x10001, 0x20002), 0x00010002u);
  auto recs = Read();
  ASSERT_EQ(recs.size(), 1u);
  const Record& r = recs[0];
  EXPECT_EQ(r.length, 44);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.category, 0);
  EXPECT_EQ(r.id, 5);
  EXPECT_EQ(r.version, 3);
  EXPECT_EQ(r.timeFlags & 0xF, 3);
  EXPECT_EQ(r.data, (std::vector<uint8_t>{1, 0, 2, 0}));
  EXPECT_EQ(r.statusId, 77);
  EXPECT_EQ(r.ownerThreadId, record_.threadId);
  EXPECT_EQ(r.threadId, port::CurrentThreadId());
  EXPECT_EQ(r.processId, port::CurrentProcessId());
  EXPECT_LT(r.milliseconds, 1000);
  EXPECT_LT(r.microseconds, 1000000u);
}

TEST_F(TraceCalls, GateAndLevels) {
  LLCTrace_Point(h_, 1, 6, 1, 2);  // level 6 above 5: nothing
  LLCTrace_Point(h_, 2, 5, 1, 2);
  record_.traceContext.level = 0xFFFFFFFFu;
  LLCTrace_Point(h_, 3, 0xFFFFFFFFu, 1, 2);
  record_.traceContext.contextFlags &= ~LLC_TRACE_CONTEXT_ACTIVE;
  EXPECT_EQ(LLCTrace_Point(h_, 4, 0, 3, 4), 0x00030004u);
  TraceRecordBuild(h_, 5, 3, 16, 0, "x", 1);  // an inactive context takes nothing
  auto recs = Read();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].id, 2);
  EXPECT_EQ(recs[1].id, 3);
}

TEST_F(TraceCalls, TextLimits) {
  std::string s511(511, 'a'), s512(512, 'b'), s600(600, 'c');
  LLCTrace_Message(h_, 1, 0, 16, "%s", s511.c_str());
  LLCTrace_Message(h_, 2, 0, 16, "%s", s512.c_str());  // too long: nothing
  LLCTrace_Message(h_, 3, 0, 16, "%s", "");           // empty: nothing
  LLCTrace_Text(h_, 4, 0, 16, s600.c_str());
  LLCTrace_Text(h_, 5, 0, 16, "");
  LLCTrace_Text(h_, 6, 0, 16, nullptr);
  LLCTrace_PointMessage(h_, 7, 0, 1, 2, "%s", s600.c_str());
  LLCTrace_PointMessage(h_, 8, 0, 1, 2, "n=%d", 42);
  LLCTrace_PointMessage(h_, 9, 0, 1, 2, nullptr);
  LLCTrace_PointText(h_, 10, 0, 1, 2, s600.c_str());
  LLCTrace_PointText(h_, 11, 0, 1, 2, nullptr);
  auto recs = Read();
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(recs[0].id, 1);
  EXPECT_EQ(recs[0].length, 551);
  EXPECT_EQ(recs[0].Text(), s511);
  EXPECT_EQ(recs[1].id, 4);
  EXPECT_EQ(recs[1].Text(), s600.substr(0, 511));
  EXPECT_EQ(recs[2].id, 7);
  EXPECT_EQ(recs[2].length, 44);
  EXPECT_EQ(recs[2].category, 0);
  EXPECT_EQ(recs[3].category, 1);
  EXPECT_EQ(std::string(recs[3].PointExtra().begin(), recs[3].PointExtra().end()), "n=42");
  EXPECT_EQ(recs[4].length, 44);
  EXPECT_EQ(recs[5].category, 1);
  EXPECT_EQ(recs[5].length, 40 + 4 + 507);
  EXPECT_EQ(recs[6].category, 0);
  EXPECT_EQ(recs[6].length, 44);
}

TEST_F(TraceCalls, DataLimits) {
  std::vector<uint8_t> big(70000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + 7);
  record_.traceContext.traceBuffer.mask |= 0x8;
  LLCTrace_Data(h_, 1, 0, 48, big.data(), 70000);  // low 16 bits: 4,464
  LLCTrace_Data(h_, 2, 0, 48, big.data(), 65535);  // cut to 65,495
  LLCTrace_Data(h_, 3, 0, 48, nullptr, 10);
  LLCTrace_Data(h_, 4, 0, 48, big.data(), 0);
  LLCTrace_PointData(h_, 5, 0, 1, 2, big.data(), 1000);
  LLCTrace_PointData(h_, 6, 0, 1, 2, nullptr, 1000);
  auto recs = Read();
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].data, std::vector<uint8_t>(big.begin(), big.begin() + 4464));
  EXPECT_EQ(recs[1].length, 65535);
  EXPECT_EQ(recs[1].data, std::vector<uint8_t>(big.begin(), big.begin() + 65495));
  EXPECT_EQ(recs[2].length, 552);
  EXPECT_EQ(recs[2].category, 2);
  EXPECT_TRUE(std::equal(recs[2].PointExtra().begin(), recs[2].PointExtra().end(), big.begin()));
  EXPECT_EQ(recs[3].category, 0);
  EXPECT_EQ(recs[3].length, 44);
}

TEST_F(TraceCalls, ExtendKindsAndMark) {
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(LLCTrace_Extend(h_, 1, 1, 0, 0, 0, 7, 8, ten, 10), 0x00070008u);
  record_.traceContext.traceBuffer.mask = 0x10000000u;  // marked records only
  LLCTrace_Extend(h_, 2, 4, 99, 1, 0, 0, 0, ten, 10);
  LLCTrace_Extend(h_, 3, 4, 99, 0, 0, 0, 0, ten, 10);   // unmarked: class 0
  LLCTrace_Extend(h_, 4, 1, 99, 1, 0, 7, 8, nullptr, 10);
  auto recs = Read();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].length, 54);
  EXPECT_EQ(recs[0].category, 2);
  EXPECT_EQ(recs[0].PointA(), 7);
  EXPECT_TRUE(std::equal(recs[0].PointExtra().begin(), recs[0].PointExtra().end(), ten));
  EXPECT_EQ(recs[1].kind, 4);
  EXPECT_EQ(recs[1].category, 99);
  EXPECT_EQ(recs[1].data, std::vector<uint8_t>(ten, ten + 10));
  EXPECT_EQ(recs[2].id, 4);
  EXPECT_EQ(recs[2].category, 99);  // no data: the caller's category stays
  EXPECT_EQ(recs[2].length, 44);
}

TEST_F(TraceCalls, LargeRecordsUseTheSharedScratch) {
  std::vector<uint8_t> data(513, 0x11);
  record_.traceContext.traceBuffer.mask |= 0x8;
  LLCTrace_Data(h_, 1, 0, 48, data.data(), 512);
  EXPECT_EQ(std::count(scratch_.begin(), scratch_.end(), 0), 65536);
  LLCTrace_Data(h_, 2, 0, 48, data.data(), 513);
  EXPECT_LT(std::count(scratch_.begin(), scratch_.end(), 0), 65536 - 500);
  auto recs = Read();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].data, std::vector<uint8_t>(512, 0x11));
  EXPECT_EQ(recs[1].data, data);
}

TEST_F(TraceCalls, ConsecutiveSequenceNumbers) {
  for (int i = 0; i < 5; ++i) LLCTrace_Point(h_, 1, 0, 0, 0);
  auto recs = Read();
  ASSERT_EQ(recs.size(), 5u);
  for (size_t i = 1; i < recs.size(); ++i) {
    EXPECT_EQ(static_cast<uint16_t>(recs[i].sequence - recs[i - 1].sequence), 1);
  }
}

TEST_F(TraceCalls, OutputFunctionTakesEverythingWithTheScrambledLength) {
  std::vector<Caught> caught;
  g_caught = &caught;
  record_.traceContext.outputFunc = Catch;
  std::vector<uint8_t> big(70000, 0x42);
  LLCTrace_Point(h_, 0x10005, 0, 1, 2);
  LLCTrace_Data(h_, 2, 0, 0x130, big.data(), 70000);
  LLCTrace_Data(h_, 3, 0, 48, big.data(), 65535);
  LLCTrace_Extend(h_, 4, 9, 200, 0, 0, 0, 0, big.data(), 70000);  // the builder cuts 70,000 to 4,464
  ASSERT_EQ(caught.size(), 4u);
  EXPECT_EQ(caught[0].id, 0x10005u);  // as the builder received it
  EXPECT_EQ(caught[0].kind, 1u);
  EXPECT_EQ(caught[0].length, 4u);
  EXPECT_EQ(caught[0].headerLength, 40u);
  EXPECT_EQ(caught[0].zero, 0u);
  EXPECT_EQ(caught[1].category, 0x130u);
  EXPECT_EQ(caught[1].length, 4464u);
  EXPECT_EQ(caught[2].length, 65495u);
  EXPECT_EQ(caught[3].length, 4464u);
  for (const Caught& c : caught) {
    EXPECT_EQ(LoadLE16(&c.header[rec::kLength]), 40 + c.length);
    std::vector<uint8_t> clear(c.data.size());
    Scramble(c.data, clear.data(),
             ScrambleKey(LoadLE16(&c.header[rec::kMilliseconds]), LoadLE16(&c.header[rec::kSequence])));
    if (c.kind == 4 || c.kind == 9) {
      EXPECT_EQ(clear, std::vector<uint8_t>(c.length, 0x42));
    }
  }
  EXPECT_TRUE(Read().empty());  // neither buffer nor the file got anything
  EXPECT_EQ(record_.traceContext.historyBuffer.writePos, 0u);
}

TEST_F(TraceCalls, RingsAndOutput) {
  TraceContext& c = record_.traceContext;
  c.traceBuffer.flags = 1;  // a ring too, for points only
  c.traceBuffer.mask = 0x4;
  LLCTrace_Point(h_, 1, 0, 0, 0);
  LLCTrace_Text(h_, 2, 0, 17, "seventeen");  // class 2: history only
  EXPECT_EQ(c.traceBuffer.writePos, 44u);
  EXPECT_EQ(c.historyBuffer.writePos, 44u + 49u);
  EXPECT_TRUE(Read().empty());
  LLCTrace_Output(h_, 1, 0);  // writes traceBuffer, empties both
  auto recs = Read();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].id, 1);
  EXPECT_EQ(c.historyBuffer.writePos, 0u);
  EXPECT_EQ(c.traceBuffer.writePos, 0u);
  LLCTrace_Point(h_, 3, 0, 0, 0);
  LLCTrace_Text(h_, 4, 0, 17, "seventeen");
  LLCTrace_Output(h_, 0, 1);  // empties without writing
  LLCTrace_Point(h_, 5, 0, 0, 0);
  LLCTrace_Text(h_, 6, 0, 17, "seventeen");
  LLCTrace_Output(h_, 1, 1);  // writes the history
  recs = Read();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[1].id, 5);
  EXPECT_EQ(recs[2].id, 6);
  EXPECT_EQ(recs[2].Text(), "seventeen");
  EXPECT_EQ(std::count(rings_.begin(), rings_.end(), 0), static_cast<long>(rings_.size()));
}

// A record of up to 512 data bytes is laid out in a ring that has room for
// it in place, and goes the general way when the ring must start over or the
// buffer writes the file at once: either way both buffers get the same bytes,
// whole and correctly numbered.
TEST_F(TraceCalls, SmallRecordsAlikeInBothBuffersWhicheverWayTheyGo) {
  struct Case {
    const char* name;
    uint32_t traceFlags;  // 1: a ring; 0: the file at once
    uint32_t traceAt, historyAt;  // the rings' writePos before the record
  };
  const Case cases[] = {
      {"both in place", 1, 0, 0},
      {"trace to the file", 0, 0, 100},
      {"history starts over", 1, 44, kRing - 10},
      {"trace starts over", 1, kRing - 10, 0},
  };
  TraceContext& c = record_.traceContext;
  uint16_t last = 0;
  bool first = true;
  for (const Case& k : cases) {
    for (const std::string& text : {std::string(), std::string("abc"), std::string("abcdefgh"), std::string(500, 'x')}) {
      SCOPED_TRACE(std::string(k.name) + " / " + std::to_string(text.size()));
      std::filesystem::remove(path_);
      std::fill(rings_.begin(), rings_.end(), 0);
      c.traceBuffer.flags = k.traceFlags;
      c.traceBuffer.writePos = k.traceAt;
      c.historyBuffer.writePos = k.historyAt;
      c.traceBuffer.olderStart = c.traceBuffer.olderEnd = c.historyBuffer.olderStart = c.historyBuffer.olderEnd = 0;
      LLCTrace_PointText(h_, 7, 0, 0x1234, 0x5678, text.c_str());
      const uint32_t length = 44 + static_cast<uint32_t>(text.size());
      auto placed = [&](const TraceBuffer& b, uint32_t at) {
        const uint8_t* ring = static_cast<const uint8_t*>(static_cast<const void*>(b.data));
        if (at + length > kRing) at = 0;
        EXPECT_EQ(b.writePos, at + length);
        return std::vector<uint8_t>(ring + at, ring + at + length);
      };
      const std::vector<uint8_t> inHistory = placed(c.historyBuffer, k.historyAt);
      std::vector<uint8_t> inTrace;
      if (k.traceFlags == 0) {
        std::vector<uint8_t> file;
        std::string e;
        ASSERT_TRUE(ReadWholeFile(path_, &file, &e)) << e;
        ASSERT_EQ(file.size(), 12u + length);
        inTrace.assign(file.begin() + 12, file.end());
      } else {
        inTrace = placed(c.traceBuffer, k.traceAt);
      }
      EXPECT_EQ(inTrace, inHistory);
      // The history's copy read as a file.
      std::vector<uint8_t> image(12 + length);
      StoreFileHeader(image.data(), 12 + length);
      std::copy(inHistory.begin(), inHistory.end(), image.begin() + 12);
      TraceReader reader(image);
      Record r;
      ASSERT_TRUE(reader.Next(&r));
      EXPECT_EQ(r.length, length);
      EXPECT_EQ(r.id, 7);
      EXPECT_EQ(r.category, text.empty() ? 0 : 1);
      EXPECT_EQ(r.PointA(), 0x1234);
      EXPECT_EQ(r.PointB(), 0x5678);
      EXPECT_EQ(std::string(r.PointExtra().begin(), r.PointExtra().end()), text);
      EXPECT_EQ(r.timeFlags & 0xF, 3);
      EXPECT_EQ(r.threadId, port::CurrentThreadId());
      if (!first) {
        EXPECT_EQ(r.sequence, static_cast<uint16_t>(last + 1));
      }
      last = r.sequence;
      first = false;
    }
  }
}

TEST_F(TraceCalls, RecordsWithoutAContext) {
  TraceRecordBuild(nullptr, 9, 2, 32, 0, "0123456789", 10);
  auto recs = Read(dir_.File("free.trc"));
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].statusId, 0);
  EXPECT_EQ(recs[0].ownerThreadId, 0u);
  EXPECT_EQ(recs[0].Text(), "0123456789");
  g_traceCtrl.iniInfo.traceMask = 0;  // the master switch
  TraceRecordBuild(nullptr, 10, 2, 32, 0, "0123456789", 10);
  EXPECT_EQ(Read(dir_.File("free.trc")).size(), 1u);
  std::vector<Caught> caught;
  g_caught = &caught;
  g_traceCtrl.iniInfo.traceMask = 1;
  g_traceCtrl.iniInfo.outputFunc = Catch;
  TraceRecordBuild(nullptr, 11, 2, 32, 0, "0123456789", 10);
  EXPECT_EQ(caught.size(), 1u);
  EXPECT_EQ(Read(dir_.File("free.trc")).size(), 1u);
}

}  // namespace
}  // namespace llc::trace
