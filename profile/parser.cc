// The line-level steps of the settings parser. Everything here works on
// views into the line buffer: a value after quote handling is always a
// contiguous piece of its line, so nothing needs copying before the table
// takes its own copies.
#include "profile/parser.h"

#include <cstring>

namespace llc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view ProfileLine::view() const { return std::string_view(text, strnlen(text, length)); }

bool ProfileReadLine(std::span<const uint8_t> text, std::size_t* pos, ProfileLine* line) {
  const uint8_t* p = text.data();
  const std::size_t end = text.size();
  std::size_t i = *pos;
  while (i < end) {
    std::size_t n = 0;
    bool seenEquals = false;
    bool comment = false;
    while (i < end) {
      uint8_t c = p[i++];
      if (c == '\n') break;
      if (c == '\r' || comment) continue;
      if (c == ';' && !seenEquals) {
        comment = true;
        continue;
      }
      if (c == '=') seenEquals = true;
      if (n < kProfileLineMax) line->text[n++] = static_cast<char>(c);
    }
    if (n > 0) {
      line->text[n] = '\0';
      line->length = n;
      *pos = i;
      return true;
    }
  }
  *pos = i;
  return false;
}

std::string_view ProfileTrim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view ProfileParseValue(std::string_view v) {
  std::size_t b = 0;
  while (b < v.size() && IsBlank(v[b])) ++b;
  v.remove_prefix(b);
  if (v.empty()) return v;
  for (char quote : {'"', '\''}) {
    if (v.front() != quote) continue;
    std::size_t last = v.rfind(quote);
    // The closing quote must be the line's last character and not the
    // opening one itself.
    if (last == v.size() - 1 && last > 0) return v.substr(1, last - 1);
    break;
  }
  return v;
}

ProfileLineInfo ProfileClassifyLine(std::string_view line) {
  ProfileLineInfo info{ProfileLineKind::kOther, {}, {}};
  if (line.empty()) return info;
  if (line.front() == '[') {
    std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos) return info;
    info.kind = ProfileLineKind::kSection;
    info.name = ProfileTrim(line.substr(1, close - 1));
    return info;
  }
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return info;
  info.kind = ProfileLineKind::kKey;
  info.name = ProfileTrim(line.substr(0, eq));
  info.value = ProfileParseValue(line.substr(eq + 1));
  // Only "@" keys keep blanks that their quotes enclosed.
  if (line.front() != '@') info.value = ProfileTrim(info.value);
  return info;
}

}  // namespace llc
