#include <gtest/gtest.h>

#include <cstdint>

#include "llc/structinfo.h"

namespace {

// Fields (1 x 1), (2 x 3), (4 x 2): packed at 0, 1 and 7, 15 bytes in all.
TEST(StructInfo, FixedLayout) {
  const LLCStructInfo info[] = {{1, 1, 0}, {2, 3, 0}, {4, 2, 0}};
  uint8_t block[16] = {};
  void* addr[3] = {};
  void* cursor = block;
  ASSERT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, info, 3), 1);
  EXPECT_EQ(addr[0], block);
  EXPECT_EQ(addr[1], block + 1);
  EXPECT_EQ(addr[2], block + 7);
  EXPECT_EQ(cursor, block + 15);
  int32_t total = -1;
  ASSERT_EQ(LLCGetBytesByStructInfo(block, info, 3, &total), 1);
  EXPECT_EQ(total, 15);
  total = -1;
  ASSERT_EQ(LLCGetBytesByStructInfo(nullptr, info, 3, &total), 1);
  EXPECT_EQ(total, 15);
  EXPECT_EQ(LLCGetBytesByStructInfo(nullptr, info, 3, nullptr), 1);
}

TEST(StructInfo, CountZeroTakesNoBytes) {
  const LLCStructInfo info[] = {{2, 1, 0}, {8, 0, 0}, {1, 1, 0}};
  uint8_t block[4] = {};
  void* addr[3] = {};
  void* cursor = block;
  ASSERT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, info, 3), 1);
  EXPECT_EQ(addr[1], block + 2);
  EXPECT_EQ(addr[2], block + 2);
  EXPECT_EQ(cursor, block + 3);
}

// Entries (1,1,0) and (4,-1,0): the second field repeats as often as the first
// byte says. A first byte of 0xFF is -1: no bytes for the layout, while the
// byte count uses it as read (1 + 4 x -1).
TEST(StructInfo, CountsReadFromTheData) {
  const LLCStructInfo info[] = {{1, 1, 0}, {4, -1, 0}};
  struct Case {
    uint8_t first;
    std::ptrdiff_t cursorAt;
    int32_t bytes;
  };
  for (const Case& c : {Case{3, 13, 13}, Case{0, 1, 1}, Case{0xFF, 1, -3}, Case{0x80, 1, 1 - 512}}) {
    SCOPED_TRACE(int{c.first});
    uint8_t block[16] = {c.first};
    void* addr[2] = {};
    void* cursor = block;
    ASSERT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, info, 2), 1);
    EXPECT_EQ(addr[0], block);
    EXPECT_EQ(addr[1], block + 1);
    EXPECT_EQ(cursor, block + c.cursorAt);
    int32_t total = 0;
    ASSERT_EQ(LLCGetBytesByStructInfo(block, info, 2, &total), 1);
    EXPECT_EQ(total, c.bytes);
  }
}

// 16- and 32-bit count fields, little-endian, behind other fields: the byte
// count finds the count field's offset by the same rules.
TEST(StructInfo, WiderCountFieldsAfterOtherFields) {
  const LLCStructInfo info[] = {{1, 3, 0}, {2, 1, 0}, {4, 1, 0}, {1, -1, 1}, {2, -1, 2}};
  uint8_t block[64] = {0, 0, 0, 5, 0, 0xFE, 0xFF, 0xFF, 0xFF};  // 16-bit 5, 32-bit -2
  void* addr[5] = {};
  void* cursor = block;
  ASSERT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, info, 5), 1);
  EXPECT_EQ(addr[3], block + 9);
  EXPECT_EQ(addr[4], block + 14);
  EXPECT_EQ(cursor, block + 14);
  int32_t total = 0;
  ASSERT_EQ(LLCGetBytesByStructInfo(block, info, 5, &total), 1);
  EXPECT_EQ(total, 9 + 5 - 4);
}

TEST(StructInfo, NullBlockWithCountFromDataFails) {
  const LLCStructInfo info[] = {{1, 1, 0}, {4, -1, 0}};
  int32_t total = 77;
  EXPECT_EQ(LLCGetBytesByStructInfo(nullptr, info, 2, &total), 0);
  EXPECT_EQ(total, 77);
}

// A count field must be 1, 2 or 4 bytes wide; addresses found before the
// failing entry stay, and so does the cursor.
TEST(StructInfo, CountFieldOfSizeThreeFails) {
  const LLCStructInfo info[] = {{2, 1, 0}, {3, 1, 0}, {1, -1, 1}};
  uint8_t block[8] = {1, 1, 1, 1, 1};
  void* addr[3] = {nullptr, nullptr, nullptr};
  void* cursor = block;
  EXPECT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, info, 3), 0);
  EXPECT_EQ(addr[0], block);
  EXPECT_EQ(addr[1], block + 2);
  EXPECT_EQ(addr[2], nullptr);
  EXPECT_EQ(cursor, block + 5);
  int32_t total = 77;
  EXPECT_EQ(LLCGetBytesByStructInfo(block, info, 3, &total), 0);
  EXPECT_EQ(total, 77);
}

TEST(StructInfo, NoEntries) {
  uint8_t block[1] = {};
  void* addr[1] = {block};
  void* cursor = block;
  EXPECT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, nullptr, 0), 1);
  EXPECT_EQ(cursor, block);
  int32_t total = 77;
  EXPECT_EQ(LLCGetBytesByStructInfo(nullptr, nullptr, 0, &total), 1);
  EXPECT_EQ(total, 0);
}

// A count field that names the entry itself or a later one would read an
// address not yet found, or recurse without end: refused.
TEST(StructInfo, CountFieldMustNameAnEarlierEntry) {
  const LLCStructInfo self[] = {{1, 1, 0}, {1, -1, 1}};
  const LLCStructInfo later[] = {{1, -1, 1}, {1, 1, 0}};
  uint8_t block[8] = {2, 2};
  for (const LLCStructInfo* info : {self, later}) {
    void* addr[2] = {};
    void* cursor = block;
    EXPECT_EQ(LLCGetPtrsByStructInfo(addr, &cursor, info, 2), 0);
    int32_t total = 0;
    EXPECT_EQ(LLCGetBytesByStructInfo(block, info, 2, &total), 0);
  }
}

}  // namespace
