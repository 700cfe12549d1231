// The scrambling vectors and the class table of the trace file format.
#include "trace/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace llc::trace {
namespace {

TEST(TraceScramble, ZeroDataWithKeyZeroAndThree) {
  const uint8_t zeros[4] = {0, 0, 0, 0};
  uint8_t out[4];
  Scramble(zeros, out, ScrambleKey(0, 0));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xFB, 0xFF, 0xFB, 0xFF}));
  Scramble(zeros, out, ScrambleKey(1, 2));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xF8, 0xFF, 0xFB, 0xFF}));
}

TEST(TraceScramble, TailBytesUseTheModuli) {
  // Seven bytes: one whole group, then three tail bytes at r = 3, 2, 1.
  const uint8_t in[7] = {0, 0, 0, 0, 0x10, 0x20, 0x30};
  uint8_t out[7];
  const uint32_t key = 999 + 65535;  // the largest key there is
  Scramble(in, out, key);
  for (int o = 4; o < 7; ++o) {
    const uint32_t r = 7 - o;
    EXPECT_EQ(out[o], static_cast<uint8_t>(~(in[o] ^ (key % 251) ^ (r % 241)))) << o;
  }
  // Group 0: r = 7, mixing word 0x00070007.
  EXPECT_EQ(LoadLE32(out), ~(0x00070007u ^ key));
}

TEST(TraceScramble, UndoesItselfAndPrefixesAgree) {
  std::vector<uint8_t> data(1003);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> s(data.size()), back(data.size());
  Scramble(data, s.data(), 1234);
  EXPECT_NE(s, data);
  Scramble(s, back.data(), 1234);
  EXPECT_EQ(back, data);
  // A prefix of the stored bytes unscrambles to the prefix of the data when
  // the full length is given, also when the prefix ends inside a group.
  for (size_t cut : {0u, 1u, 5u, 6u, 7u, 972u, 1002u}) {
    std::vector<uint8_t> part(s.begin(), s.begin() + cut), got(cut);
    Scramble(part, got.data(), 1234, static_cast<uint32_t>(data.size()));
    EXPECT_EQ(got, std::vector<uint8_t>(data.begin(), data.begin() + cut)) << cut;
  }
}

TEST(TraceFormat, ClassTable) {
  struct Case {
    uint8_t category;
    uint32_t cls;
  } cases[] = {{32, 1}, {33, 1}, {34, 1}, {17, 2}, {0, 4}, {1, 4}, {2, 4}, {48, 8},
               {64, 8}, {16, 0x10}, {3, 0}, {35, 0}, {255, 0}, {31, 0}};
  for (const Case& c : cases) EXPECT_EQ(ClassOfCategory(c.category), c.cls) << int(c.category);
}

TEST(TraceFormat, MicrosecondBitsOfByte12) {
  uint8_t h[40] = {};
  StoreRecordTime(h, 1700000000, 999, 123456);
  EXPECT_EQ(h[12], 0x13);  // bits 16 to 19 of 123,456 are 1; low nibble 3
  EXPECT_EQ(LoadLE16(h + 34), 0xE240);  // 123,456 - 65,536 = 57,920
  EXPECT_EQ(LoadLE32(h + 24), 1700000000u);
  EXPECT_EQ(LoadLE16(h + 30), 999);
  StoreRecordTime(h, 0, 0, 999999);
  EXPECT_EQ(h[12], 0xF3);
  EXPECT_EQ(LoadLE16(h + 34), 999999 & 0xFFFF);
}

TEST(TraceFormat, EndOffsetOfHeader) {
  uint8_t h[12];
  StoreFileHeader(h, 500);
  EXPECT_EQ(EndOffsetOf(h, 12), 500u);
  EXPECT_EQ(EndOffsetOf(h, 11), 12u);
  StoreFileHeader(h, 5);
  EXPECT_EQ(EndOffsetOf(h, 12), 12u);
  StoreFileHeader(h, 500);
  h[0] = 'X';
  EXPECT_EQ(EndOffsetOf(h, 12), 12u);
}

}  // namespace
}  // namespace llc::trace
