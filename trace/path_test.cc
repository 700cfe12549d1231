// Trace path composition, extension positions and generation file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "port/port.h"
#include "trace/path.h"

namespace llc::trace {
namespace {

// The paths below are written with '/'; this gives them the platform's separator.
std::string Native(const char* path) {
  std::string s(path);
  for (char& c : s) {
    if (c == '/') c = port::kPathSeparator;
  }
  return s;
}

struct Case {
  const char* directory;
  const char* name;
  const char* path;
  int extPos;  // -1: the path's length (no extension)
};

TEST(TracePath, ComposesWithOneSeparatorAndFindsTheExtension) {
  const Case cases[] = {
      {"/log", "a.b.c", "/log/a.b.c", 8},             // the last dot
      {"/log/", "a.b.c", "/log/a.b.c", 8},            // no second separator
      {"/log", "trace.bin", "/log/trace.bin", 10},
      {"/log", ".trace", "/log/.trace", -1},          // a leading dot is no extension
      {"/log", "trace", "/log/trace", -1},
      {"/log", "a.b/c", "/log/a.b/c", -1},            // not past a separator in the name
      {"/log", "sub/.x", "/log/sub/.x", 9},           // a dot after the name's first character counts
      {"/log/sub", ".x", "/log/sub/.x", -1},          // the same path, the dot first in the name
      {"/log.d", "x", "/log.d/x", -1},                // dots of the directory do not count
      {"/", "t.", "/t.", 2},
  };
  for (const Case& c : cases) {
    char dest[LLC_TRACE_PATH_BYTES];
    std::memset(dest, 'x', sizeof dest);
    uint8_t ext = 0xEE;
    const std::string dir = Native(c.directory), name = Native(c.name), path = Native(c.path);
    ASSERT_EQ(ComposePath(dir.c_str(), name.c_str(), dest, &ext), kComposeOk) << c.path;
    EXPECT_EQ(std::string(dest), path);
    int expected = c.extPos < 0 ? static_cast<int>(path.size()) : c.extPos;
    EXPECT_EQ(ext, expected) << c.path;
    for (size_t i = path.size(); i < 256; ++i) ASSERT_EQ(dest[i], '\0') << c.path;
    EXPECT_EQ(dest[256], 'x');  // only the first 256 bytes are written
  }
}

TEST(TracePath, RefusesMissingPartsAndPathsOver254) {
  char dest[LLC_TRACE_PATH_BYTES] = "old";
  uint8_t ext = 3;
  EXPECT_EQ(ComposePath(nullptr, "a", dest, &ext), kComposeMissing);
  EXPECT_EQ(ComposePath("", "a", dest, &ext), kComposeMissing);
  EXPECT_EQ(ComposePath("/d", nullptr, dest, &ext), kComposeMissing);
  EXPECT_EQ(ComposePath("/d", "", dest, &ext), kComposeMissing);

  std::string dir = "/" + std::string(199, 'd');  // 200 characters, no final separator
  std::string fits(53, 'n'), tooLong(54, 'n');
  EXPECT_EQ(ComposePath(dir.c_str(), tooLong.c_str(), dest, &ext), kComposeTooLong);
  EXPECT_STREQ(dest, "old");
  EXPECT_EQ(ext, 3);
  ASSERT_EQ(ComposePath(dir.c_str(), fits.c_str(), dest, &ext), kComposeOk);
  EXPECT_EQ(std::strlen(dest), 254u);
  EXPECT_EQ(ext, 254);
  // A 200-character directory that ends in the separator needs no second one.
  std::string ending = dir.substr(0, 199) + port::kPathSeparator;
  EXPECT_EQ(ComposePath(ending.c_str(), tooLong.c_str(), dest, &ext), kComposeOk);
  EXPECT_EQ(std::strlen(dest), 254u);
}

TEST(TracePath, GenerationNamesInsertTheNumberAtTheExtension) {
  char out[300];
  ASSERT_TRUE(GenerationFileName("/log/trace.bin", 10, 1, out, sizeof out));
  EXPECT_STREQ(out, "/log/trace01.bin");
  ASSERT_TRUE(GenerationFileName("/log/trace.bin", 10, 12, out, sizeof out));
  EXPECT_STREQ(out, "/log/trace12.bin");
  ASSERT_TRUE(GenerationFileName("/log/trace.bin", 10, 100, out, sizeof out));
  EXPECT_STREQ(out, "/log/trace100.bin");
  ASSERT_TRUE(GenerationFileName("/log/.trace", 11, 2, out, sizeof out));
  EXPECT_STREQ(out, "/log/.trace02");
  ASSERT_TRUE(GenerationFileName("/log/sub/.x", 9, 1, out, sizeof out));
  EXPECT_STREQ(out, "/log/sub/01.x");

  // The name's whole length comes back, also when it is cut to fit.
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(FormatGenerationName("/log/t.bin", 6, 7, small, 6), 12u);
  EXPECT_STREQ(small, "/log/");
  EXPECT_EQ(small[6], 'x');
  EXPECT_EQ(FormatGenerationName("/log/t.bin", 6, 7, nullptr, 0), 12u);

  std::string long258 = "/" + std::string(257, 'n');
  EXPECT_FALSE(GenerationFileName(long258.c_str(), 254, 1, out, sizeof out));  // 260 characters
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(GenerationFileName("/log/t.bin", 6, 1, out, 12));  // 12 characters need 13 bytes
  ASSERT_TRUE(GenerationFileName("/log/t.bin", 6, 1, out, 13));
  EXPECT_STREQ(out, "/log/t01.bin");
}

}  // namespace
}  // namespace llc::trace
