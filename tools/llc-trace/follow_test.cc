// follow's first look when a rotation falls inside it, made to happen at a
// chosen point of the look (the follower's test hook) on hand-made files:
// between the look at generation 01 and the open of the file, the log the
// file holds moves into 01. Without --all nothing of that log, which was
// there before following started, may be printed; with --all it is printed
// once, before the records that come after. The older generation is never
// printed.
#include "follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trace/test_records.h"
#include "tests/support/temp_dir.h"

namespace llc::tool {
namespace {

using trace::testing::MakeFile;
using trace::testing::MakeRecord;
using trace::testing::PointData;
using trace::testing::RecordSpec;

std::vector<uint8_t> Log(uint32_t pid) {
  std::vector<std::vector<uint8_t>> records;
  for (uint16_t i = 0; i < 3; ++i)
    records.push_back(MakeRecord(RecordSpec{.sequence = i, .pid = pid, .tid = 7, .data = PointData(i, 0)}));
  return MakeFile(records);
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The lines of `text` holding `what`, in order of appearance.
std::vector<size_t> LinesWith(const std::string& text, const std::string& what) {
  std::vector<size_t> at;
  size_t line = 0, start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++line)
    if (text.substr(start, end - start).find(what) != std::string::npos) at.push_back(line);
  return at;
}

TEST(TraceToolFollow, FirstLookOvertakenByARotation) {
  struct Case {
    const char* file;               // the trace file when the look opens it
    std::vector<uint8_t> (*bytes)();  // null: the log it held, not cut yet
  };
  const Case states[] = {
      {"cut to nothing", [] { return std::vector<uint8_t>{}; }},
      {"an empty log", [] { return MakeFile({}); }},
      {"not cut yet", nullptr},
  };
  for (const Case& c : states) {
    for (bool olderGeneration : {false, true}) {
      for (bool all : {false, true}) {
        SCOPED_TRACE(std::string(c.file) + (olderGeneration ? ", an older generation" : ", no generation") +
                     (all ? ", --all" : ""));
        llc::testing::ScopedTempDir dir("llc_follow");
        const std::string path = dir.File("t.bin"), gen1 = dir.File("t01.bin"), gen2 = dir.File("t02.bin");
        if (olderGeneration) Put(gen1, Log(9));
        Put(path, Log(1));  // the log there when following starts
        Options o;
        o.all = all;
        o.files.push_back(TraceFile{path, path.size() - 4});
        Follower f(o);
        int looks = 0;
        f.betweenGenerationAndFile = [&] {
          if (looks++ != 0) return;
          // A writer's rotation, up to the state of the case.
          if (std::filesystem::exists(gen1)) std::filesystem::rename(gen1, gen2);
          Put(gen1, Log(1));
          if (c.bytes != nullptr) Put(path, c.bytes());
        };
        int rc = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(f.Poll(&rc));
        EXPECT_EQ(f.lookAgainAtOnce(), !all);
        Put(path, MakeFile({}));  // the rotation is done
        EXPECT_TRUE(f.Poll(&rc));
        Put(path, Log(2));  // new records
        EXPECT_TRUE(f.Poll(&rc));
        EXPECT_TRUE(f.Poll(&rc));
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::vector<size_t> before = LinesWith(out, " pid=1 "), after = LinesWith(out, " pid=2 ");
        EXPECT_EQ(after.size(), 3u) << out;
        EXPECT_EQ(before.size(), all ? 3u : 0u) << out;
        if (!before.empty() && !after.empty()) {
          EXPECT_LT(before.back(), after.front()) << out;
        }
        EXPECT_EQ(out.find(" pid=9 "), std::string::npos) << out;
      }
    }
  }
}

}  // namespace
}  // namespace llc::tool
