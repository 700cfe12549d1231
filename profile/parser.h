// The settings text syntax, one step per operation: logical lines, trimming,
// classifying a line and extracting a value. Its rules are its own: ';'
// starts a comment only before the first '=' of a line, quotes count only
// around a whole value, and "@" keys keep the blanks their quotes enclose.
#ifndef LLC_PROFILE_PARSER_H_
#define LLC_PROFILE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace llc {

// At most this many characters of a line are kept.
inline constexpr std::size_t kProfileLineMax = 256;

// A logical line: up to 256 characters and a NUL. A NUL byte read from the
// text ends the line's content for every later step.
struct ProfileLine {
  char text[kProfileLineMax + 1];
  std::size_t length;   // bytes stored (a stored NUL counts)
  std::size_t content;  // bytes before the first stored NUL
  std::string_view view() const { return std::string_view(text, content); }
};

// Delivers the next line that keeps at least one character, starting at
// *pos; false at the end of the text. CR bytes are dropped, ';' before the
// first '=' drops the rest of the line, characters past the 256th are read
// and dropped.
bool ProfileReadLine(std::span<const uint8_t> text, std::size_t* pos, ProfileLine* line);

// Strips spaces and tabs at both ends.
std::string_view ProfileTrim(std::string_view s);

enum class ProfileLineKind { kOther, kSection, kKey };

// What a trimmed line declares; the views point into the line.
struct ProfileLineInfo {
  ProfileLineKind kind;
  std::string_view name;
  std::string_view value;
};
ProfileLineInfo ProfileClassifyLine(std::string_view trimmed);

// The value after a key line's '=': leading blanks skipped, one pair of
// enclosing double (or else single) quotes removed when the closing one is
// the line's last character.
std::string_view ProfileParseValue(std::string_view afterEquals);

}  // namespace llc

#endif  // LLC_PROFILE_PARSER_H_
