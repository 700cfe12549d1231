// The exported lookups: integer conversion, string buffers, the choice of
// source, loading and path resolution through "windir".
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "llc/profile.h"
#include "port/port.h"
#include "profile/profile_test_util.h"
#include "profile/file_read.h"

namespace llc {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Write("lookup.ini",
                       "[ints]\n"
                       "a=12abc\nb=0x1F\nc=0X1f\nd=0\ne=00\nf=0x\ng=abc\nh=\ni=-0\nj=-5\n"
                       "k=0xFFFFFFFF\nl=4294967295\nm= +7\n@n=\" 8\"\no=0x7fffffff\np=2147483648\nq=0xg\n"
                       "[strings]\nnine=123456789\nempty=\n");
    LLCErrorTriple e{};
    handle_ = LLC_LoadPrivateProfile(path_.c_str(), 0, nullptr, &e);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override { LLC_UnLoadPrivateProfile(handle_); }

  ScratchDir dir_;
  std::string path_;
  LLCProfileHandle handle_ = nullptr;
};

TEST_F(Lookup, IntegerValues) {
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {
      {"a", 12},  {"b", 31},          {"c", 31},         {"d", 0},          {"e", 0},
      {"f", 0},   {"g", -99},         {"h", -99},        {"i", -99},        {"j", -5},
      {"k", 2147483647},              {"l", -1},         {"m", 7},          {"@n", 8},
      {"o", 2147483647},              {"p", INT32_MIN},  {"q", 0},          {"missing", -99},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LLC_GetPrivateProfileInt("ints", c.key, -99, nullptr, handle_), c.expected) << c.key;
    EXPECT_EQ(LLC_GetPrivateProfileInt("ints", c.key, -99, path_.c_str(), nullptr), c.expected) << c.key;
  }
  EXPECT_EQ(LLC_GetPrivateProfileInt(nullptr, "a", -99, nullptr, handle_), -99);
  EXPECT_EQ(LLC_GetPrivateProfileInt("ints", nullptr, -99, nullptr, handle_), -99);
  EXPECT_EQ(LLC_GetPrivateProfileInt("ints", "a", -99, nullptr, nullptr), -99);
}

TEST_F(Lookup, StringBuffers) {
  const struct {
    const char* key;
    const char* def;
    uint32_t size;
    int32_t result;
    std::string content;  // the whole buffer afterwards
  } cases[] = {
      {"nine", "d", 10, 9, std::string("123456789\0", 10)},
      {"nine", "d", 9, 8, std::string("12345678\0", 9)},
      {"nine", "d", 12, 9, std::string("123456789\0\0\0", 12)},
      {"nine", "d", 1, 0, std::string("\0", 1)},
      {"nine", "d", 0, 0, std::string("########", 8)},
      {"empty", "d", 4, 0, std::string("\0\0\0\0", 4)},
      {"none", "01234567890123456789", 10, 20, std::string("012345678\0", 10)},
      {"none", "abc", 6, 3, std::string("abc\0\0\0", 6)},
      {"none", "abc", 0, 3, std::string("########", 8)},
      {"none", "", 3, 0, std::string("\0\0\0", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
    for (bool byFile : {false, true}) {
      char buf[16];
      std::memset(buf, '#', sizeof buf);
      int32_t r = byFile ? LLC_GetPrivateProfileString("strings", c.key, c.def, buf, c.size, path_.c_str(), nullptr)
                         : LLC_GetPrivateProfileString("strings", c.key, c.def, buf, c.size, nullptr, handle_);
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(std::string(buf, c.content.size()), c.content);
      // Nothing beyond the buffer is written.
      EXPECT_EQ(buf[c.size == 0 ? 8 : c.size], '#');
    }
  }
}

TEST_F(Lookup, NullArgumentsAnswerTheDefault) {
  char buf[8];
  EXPECT_EQ(LLC_GetPrivateProfileString(nullptr, "nine", "dflt", buf, sizeof buf, nullptr, handle_), 4);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(LLC_GetPrivateProfileString("strings", nullptr, "dflt", buf, sizeof buf, nullptr, handle_), 4);
  EXPECT_EQ(LLC_GetPrivateProfileString("strings", "nine", "dflt", buf, sizeof buf, nullptr, nullptr), 4);
  // No buffer: only the length; no default: an empty one.
  EXPECT_EQ(LLC_GetPrivateProfileString("strings", "nine", "dflt", nullptr, 8, nullptr, handle_), 0);
  EXPECT_EQ(LLC_GetPrivateProfileString("strings", "none", nullptr, buf, sizeof buf, nullptr, handle_), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(Lookup, HandleWinsOverFileName) {
  std::string other = dir_.Write("other.ini", "[strings]\nnine=other\n");
  char buf[16];
  EXPECT_EQ(LLC_GetPrivateProfileString("strings", "nine", "", buf, sizeof buf, other.c_str(), handle_), 9);
  EXPECT_STREQ(buf, "123456789");
  EXPECT_EQ(LLC_GetPrivateProfileString("strings", "nine", "", buf, sizeof buf, other.c_str(), nullptr), 5);
  EXPECT_STREQ(buf, "other");
}

TEST_F(Lookup, FileBasedLookupsSeeChangesOnDisk) {
  // The handle keeps the table it was loaded with.
  dir_.Write("lookup.ini", "[ints]\na=5\n");
  EXPECT_EQ(LLC_GetPrivateProfileInt("ints", "a", 0, path_.c_str(), nullptr), 5);
  EXPECT_EQ(LLC_GetPrivateProfileInt("ints", "a", 0, nullptr, handle_), 12);
}

TEST(LoadPrivateProfile, Arguments) {
  ScratchDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=v\n");
  LLCErrorTriple e{1, 2, 3};
  EXPECT_EQ(LLC_LoadPrivateProfile(path.c_str(), 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(LLC_LoadPrivateProfile(nullptr, 0, nullptr, &e), nullptr);
  EXPECT_EQ(e.code, 1u);
  std::string missing = (dir.path() / "missing.ini").string();
  EXPECT_EQ(LLC_LoadPrivateProfile(missing.c_str(), 0, nullptr, &e), nullptr);
  EXPECT_EQ(e.code, LLC_E_SETTINGS_FILE);
  EXPECT_EQ(e.detail, 0xA002u);
  EXPECT_EQ(e.position, 0x10001u);
  // A missing file answers the default, for the file-based lookups too.
  EXPECT_EQ(LLC_GetPrivateProfileInt("s", "k", 42, missing.c_str(), nullptr), 42);
  EXPECT_EQ(LLC_GetPrivateProfileInt2("s", "k", 43, missing.c_str(), 0, nullptr, nullptr), 43);
  LLC_UnLoadPrivateProfile(nullptr);
}

TEST(ProfileResolvePath, SeparatorsAndWindir) {
  const struct {
    const char* name;
    std::optional<std::string> windir;
    std::string path;
  } cases[] = {
      {"a.ini", "/etc/kit", std::string("/etc/kit") + llc::port::kPathSeparator + "a.ini"},  // joined
      {"a.ini", "/etc/kit/", "/etc/kit/a.ini"},
      {"a.ini", "C:\\kit\\", "C:\\kit\\a.ini"},
      {"a.ini", std::nullopt, "a.ini"},
      {"a.ini", "", "a.ini"},
      {"sub/a.ini", "/etc/kit", "sub/a.ini"},
      {"/abs/a.ini", "/etc/kit", "/abs/a.ini"},
      {"sub\\a.ini", "/etc/kit", "sub\\a.ini"},
  };
  for (const auto& c : cases) {
    ScopedEnv env("windir", c.windir);
    ProfilePath p;
    ASSERT_TRUE(ProfileResolvePath(c.name, &p)) << c.name;
    EXPECT_EQ(std::string(p.text), c.path);
    // The export hands out the same path, in a buffer that holds it exactly.
    std::vector<char> out(c.path.size() + 1, 'x');
    ASSERT_EQ(LLC_ResolvePrivateProfilePath(c.name, out.data(), static_cast<uint32_t>(out.size())), LLC_OK) << c.name;
    EXPECT_EQ(std::string(out.data()), c.path);
    EXPECT_EQ(LLC_ResolvePrivateProfilePath(c.name, out.data(), static_cast<uint32_t>(c.path.size())), LLC_E_INVALID);
    EXPECT_EQ(out[0], '\0');
  }
  char out[260];
  EXPECT_EQ(LLC_ResolvePrivateProfilePath(nullptr, out, sizeof out), LLC_E_INVALID);
  EXPECT_EQ(LLC_ResolvePrivateProfilePath("a.ini", nullptr, sizeof out), LLC_E_INVALID);
  EXPECT_EQ(LLC_ResolvePrivateProfilePath("a.ini", out, 0), LLC_E_INVALID);
}

TEST(ProfileResolvePath, TooLongIsRefused) {
  ScopedEnv env("windir", std::string(250, 'd'));
  ProfilePath p;
  EXPECT_TRUE(ProfileResolvePath(std::string(8, 'n').c_str(), &p));  // 250 + 1 + 8 = 259
  EXPECT_EQ(std::strlen(p.text), 259u);
  EXPECT_FALSE(ProfileResolvePath(std::string(9, 'n').c_str(), &p));
  EXPECT_TRUE(ProfileResolvePath(("/" + std::string(258, 'n')).c_str(), &p));
  EXPECT_FALSE(ProfileResolvePath(("/" + std::string(259, 'n')).c_str(), &p));
  char out[300];
  EXPECT_EQ(LLC_ResolvePrivateProfilePath(std::string(8, 'n').c_str(), out, sizeof out), LLC_OK);
  EXPECT_EQ(LLC_ResolvePrivateProfilePath(std::string(9, 'n').c_str(), out, sizeof out), LLC_E_INVALID);
  // Such a name is reported as a file that cannot be opened.
  LLCErrorTriple e{};
  EXPECT_EQ(LLC_LoadPrivateProfile(std::string(300, 'n').c_str(), 0, nullptr, &e), nullptr);
  EXPECT_EQ(e.position, 0x10001u);
}

TEST(LoadPrivateProfile, NameWithoutSeparatorIsLookedForInWindir) {
  ScratchDir dir;
  dir.Write("kit.ini", "[s]\nk=windir\n");
  ScopedEnv env("windir", dir.path().string());
  EXPECT_EQ(LLC_GetPrivateProfileInt("s", "k", 7, "kit.ini", nullptr), 7);  // "windir" is no number
  char buf[16];
  EXPECT_EQ(LLC_GetPrivateProfileString("s", "k", "", buf, sizeof buf, "kit.ini", nullptr), 6);
  EXPECT_STREQ(buf, "windir");
}

}  // namespace
}  // namespace llc

namespace llc {
namespace {

TEST_F(Lookup, ConcurrentLookupsOnOneHandleAndByFile) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        char buf[16];
        if (LLC_GetPrivateProfileInt("ints", "j", 0, nullptr, handle_) != -5) ++wrong;
        const char* file = (t % 2 == 0) ? path_.c_str() : nullptr;
        LLC_GetPrivateProfileString("strings", "nine", "", buf, sizeof buf, file, file ? nullptr : handle_);
        if (std::strcmp(buf, "123456789") != 0) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace llc
