// Finding keys, allocation failures while building a table (every position
// through the heap seam, nothing left allocated) and loading files.
#include <gtest/gtest.h>

#include <string>

#include "base/heap.h"
#include "profile/profile_test_util.h"
#include "profile/table.h"

namespace llc {
namespace {

using testing::Picture;
using testing::ScratchDir;

ProfileSection* Build(std::string_view text, int* rc = nullptr, LLCErrorTriple* e = nullptr) {
  ProfileText t{reinterpret_cast<uint8_t*>(const_cast<char*>(text.data())), static_cast<uint32_t>(text.size())};
  ProfileBuildState state{};
  LLCErrorTriple local{};
  int r = ProfileParse(&t, &state, e != nullptr ? e : &local);
  if (rc != nullptr) *rc = r;
  if (r != kParseOk) {
    ProfileFreeTable(state.firstSection);
    return nullptr;
  }
  return state.firstSection;
}

// Counts releases, to show that a failed build leaves nothing allocated.
struct ReleaseCounter {
  uint64_t releases = 0;
  ReleaseCounter() {
    ::llc::testing::SetReleaseObserver(
        [](const void*, std::size_t, void* c) { ++static_cast<ReleaseCounter*>(c)->releases; }, this);
  }
  ~ReleaseCounter() { ::llc::testing::SetReleaseObserver(nullptr, nullptr); }
};

const char* Value(const ProfileKey* k) { return k != nullptr ? k->value : "(none)"; }

TEST(ProfileFindKey, NamesMatchWhateverTheCaseAndBlanks) {
  ProfileSection* t = Build("[ Net Work ]\n  Host Name = a\nPORT=1\n[empty]\n[Net Work]\nport=2\nextra=3\n");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(Value(ProfileFindKey(t, "net work", "host name")), "a");
  EXPECT_STREQ(Value(ProfileFindKey(t, " \tNET WORK ", "\tHOST NAME  ")), "a");
  EXPECT_STREQ(Value(ProfileFindKey(t, "Net Work", "port")), "1");
  // Only the first section of a name is searched.
  EXPECT_EQ(ProfileFindKey(t, "net work", "extra"), nullptr);
  EXPECT_EQ(ProfileFindKey(t, "empty", "x"), nullptr);
  EXPECT_EQ(ProfileFindKey(t, "missing", "port"), nullptr);
  EXPECT_EQ(ProfileFindKey(t, "net  work", "port"), nullptr);  // inner blanks count
  // The stored names keep their case.
  EXPECT_STREQ(t->name, "Net Work");
  ProfileFreeTable(t);
}

TEST(ProfileFindKey, FirstOfRepeatedKeysAndEmptyNames) {
  ProfileSection* t = Build("[]\n=empty name\nk=1\nK=2\n");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(Value(ProfileFindKey(t, "", "")), "empty name");
  EXPECT_STREQ(Value(ProfileFindKey(t, "  ", "k")), "1");
  ProfileFreeTable(t);
}

TEST(ProfileFindKey, OverlongQueriesFindNothing) {
  std::string name(254, 'k');  // "name=v" fills a 256-character line
  ProfileSection* t = Build("[s]\n" + name + "=v\n");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(Value(ProfileFindKey(t, "s", name.c_str())), "v");
  std::string blanks = "    " + name + "    ";  // 262 characters, 254 once trimmed
  EXPECT_STREQ(Value(ProfileFindKey(t, "s", blanks.c_str())), "v");
  std::string longer(5000, 'k');
  EXPECT_EQ(ProfileFindKey(t, "s", longer.c_str()), nullptr);
  EXPECT_EQ(ProfileFindKey(t, longer.c_str(), "k"), nullptr);
  ProfileFreeTable(t);
}

TEST(ProfileLowerCopy, FoldsUpperCaseOnly) {
  char out[32];
  EXPECT_EQ(ProfileLowerCopy("AbC-Z_9@[", out), "abc-z_9@[");
  EXPECT_STREQ(out, "abc-z_9@[");
}

TEST(ProfileFreeTable, NullDoesNothing) { ProfileFreeTable(nullptr); }

struct AllocationCase {
  int skip;
  int result;
  uint32_t position;
  uint32_t detail;
};

// "[s]\nk=v\n" allocates: section node, section name, key node, key name, value.
const AllocationCase kAllocationCases[] = {
    {0, kParseSectionFailed, 0x20000, sizeof(ProfileSection)},
    {1, kParseSectionFailed, 0x20001, sizeof(ProfileSection)},
    {2, kParseKeyFailed, 0x30000, sizeof(ProfileKey)},
    {3, kParseKeyFailed, 0x30001, sizeof(ProfileKey)},
    {4, kParseKeyFailed, 0x30003, sizeof(ProfileKey)},
};

TEST(ProfileParse, EveryAllocationFailure) {
  for (const AllocationCase& c : kAllocationCases) {
    SCOPED_TRACE(c.skip);
    ReleaseCounter counter;
    uint64_t before = ::llc::testing::AllocationCount();
    ::llc::testing::FailAllocationAfter(c.skip);
    int rc = 0;
    LLCErrorTriple e{};
    EXPECT_EQ(Build("[s]\nk=v\n", &rc, &e), nullptr);
    ::llc::testing::FailAllocationAfter(-1);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(e.code, LLC_E_MEMORY);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.position, c.position);
    // Every allocation that succeeded has been released.
    uint64_t succeeded = ::llc::testing::AllocationCount() - before - 1;
    EXPECT_EQ(counter.releases, succeeded);
  }
}

TEST(ProfileLoad, FileAllocationFailuresLeaveNothing) {
  ScratchDir dir;
  std::string path = dir.Write("a.ini", "[s]\nk=v\n");
  // File buffer, text record, then the table (section node ...).
  const struct {
    int skip;
    uint32_t position;
    uint32_t detail;
  } cases[] = {{0, 0x10003, 8}, {1, 0x1000C, sizeof(ProfileText)}, {2, 0x20000, sizeof(ProfileSection)},
               {6, 0x30003, sizeof(ProfileKey)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    ReleaseCounter counter;
    uint64_t before = ::llc::testing::AllocationCount();
    ::llc::testing::FailAllocationAfter(c.skip);
    LLCErrorTriple e{};
    EXPECT_EQ(ProfileLoad(path.c_str(), 0, nullptr, &e), nullptr);
    ::llc::testing::FailAllocationAfter(-1);
    EXPECT_EQ(e.code, LLC_E_MEMORY);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.position, c.position);
    EXPECT_EQ(counter.releases, ::llc::testing::AllocationCount() - before - 1);
  }
}

TEST(ProfileLoad, PlainFileTakenByteForByte) {
  ScratchDir dir;
  std::string path = dir.Write("a.ini", std::string("[s]\r\nk=v\0x\r\nj=\"q\"", 17));
  LLCErrorTriple e{};
  ProfileSection* t = ProfileLoad(path.c_str(), 0, nullptr, &e);
  EXPECT_EQ(Picture(t), "[s]k=v|j=q|");
  ProfileFreeTable(t);
}

TEST(ProfileLoad, FileFailures) {
  ScratchDir dir;
  std::string empty = dir.Write("empty.ini", "");
  for (int encrypted : {0, 1}) {
    LLCErrorTriple e{};
    EXPECT_EQ(ProfileLoad(empty.c_str(), encrypted, nullptr, &e), nullptr);
    EXPECT_EQ(e.code, LLC_E_SETTINGS_FILE);
    EXPECT_EQ(e.detail, 0xA002u);
    EXPECT_EQ(e.position, 0x10002u);
  }
  LLCErrorTriple e{};
  std::string missing = (dir.path() / "missing.ini").string();
  EXPECT_EQ(ProfileLoad(missing.c_str(), 0, nullptr, &e), nullptr);
  EXPECT_EQ(e.position, 0x10001u);
  // A directory opens but is no settings file.
  LLCErrorTriple d{};
  EXPECT_EQ(ProfileLoad(dir.path().string().c_str(), 0, nullptr, &d), nullptr);
  EXPECT_EQ(d.code, LLC_E_SETTINGS_FILE);
}

TEST(ProfileLoad, NoSectionGivesNoHandleAndNoError) {
  ScratchDir dir;
  std::string path = dir.Write("a.ini", "k=v\n");
  LLCErrorTriple e{1, 2, 3};
  EXPECT_EQ(ProfileLoad(path.c_str(), 0, nullptr, &e), nullptr);
  EXPECT_EQ(e.code, 1u);
  EXPECT_EQ(e.detail, 2u);
  EXPECT_EQ(e.position, 3u);
}

}  // namespace
}  // namespace llc
