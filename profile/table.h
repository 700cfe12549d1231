// The parsed form of a settings file: sections in file order, each with its
// keys in file order, duplicates kept. The address of the first section is
// the profile handle that callers of LLC_LoadPrivateProfile hold.
#ifndef LLC_PROFILE_TABLE_H_
#define LLC_PROFILE_TABLE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "llc/profile.h"
#include "llc/types.h"
#include "profile/file_read.h"

namespace llc {

struct ProfileKey {
  char* name;   // blanks at both ends removed, case kept; "@" keys keep the "@"
  char* value;  // after quote handling
  ProfileKey* next;
};

struct ProfileSection {
  char* name;  // as written between the brackets, trimmed, case kept
  ProfileKey* firstKey;
  ProfileSection* next;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ProfileKey) == 12 && sizeof(ProfileSection) == 12, "three words each");
#endif

// The parser's working state; the current section is the last one appended.
struct ProfileBuildState {
  ProfileSection* firstSection;
  ProfileSection* lastSection;
  ProfileKey* firstKey;
  ProfileKey* lastKey;
};

// Parse results.
inline constexpr int kParseOk = 0;
inline constexpr int kParseSectionFailed = -1;
inline constexpr int kParseKeyFailed = -3;

// Failure positions of the node allocations: the high half names the
// operation, the low bits the parts that had been allocated.
inline constexpr uint32_t kPosNewSection = 0x20000;
inline constexpr uint32_t kPosNewKey = 0x30000;

// What a parse sees, line by line; each call returns false to stop.
class ProfileParseEvents {
 public:
  virtual bool Section(std::string_view name) = 0;
  // `beforeAnySection`: the key stands before the first section header and
  // is dropped.
  virtual bool Key(std::string_view name, std::string_view value, bool beforeAnySection) = 0;
  // A line that fits no rule (the trimmed line as read).
  virtual bool Skipped(std::string_view line) = 0;

 protected:
  ~ProfileParseEvents() = default;
};

// Builds the table of `text` into `state` (which starts all null).
int ProfileParse(const ProfileText* text, ProfileBuildState* state, LLCErrorTriple* error);
// Walks the lines of a text as the parser does and reports them; builds
// nothing.
void ProfileWalk(std::span<const uint8_t> text, ProfileParseEvents* events);
// The same with each line handed to the caller's function
// (LLC_WalkPrivateProfile), until it returns 0.
void ProfileWalkToCaller(std::span<const uint8_t> text, LLCProfileLineFunc func, void* context);

// New nodes with copies of their strings; null after filling *error.
ProfileSection* ProfileNewSection(std::string_view name, LLCErrorTriple* error);
ProfileKey* ProfileNewKey(std::string_view name, std::string_view value, LLCErrorTriple* error);

// Parses a text into a new table: the handle, null for a text without
// sections, or null after filling *error (nothing of it stays allocated).
ProfileSection* ProfileBuildTable(const ProfileText* text, LLCErrorTriple* error);

// Resolves, reads, parses and releases the text; the handle or null.
ProfileSection* ProfileLoad(const char* name, int encrypted, const uint8_t* keyData, LLCErrorTriple* error);

// The first key `key` of the first section `section` (names trimmed and
// compared without regard to case), or null.
const ProfileKey* ProfileFindKey(const ProfileSection* handle, const char* section, const char* key);
// The first key of the first section whose folded name equals `folded`.
const ProfileKey* ProfileFindSection(const ProfileSection* handle, std::string_view folded);
// Folds `s` to lower case with the current locale into `out` (room for
// s.size() + 1 bytes) and returns the folded view.
std::string_view ProfileLowerCopy(std::string_view s, char* out);

// Releases every section, key and string; null does nothing.
void ProfileFreeTable(ProfileSection* handle);

}  // namespace llc

#endif  // LLC_PROFILE_TABLE_H_
