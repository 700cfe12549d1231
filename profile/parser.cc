// The line-level steps of the settings parser. Everything here works on
// views into the line buffer: a value after quote handling is always a
// contiguous piece of its line, so nothing needs copying before the table
// takes its own copies.
#include "profile/parser.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace llc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes that ReadLine must look at; all others are stored as they come.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\n', '\r', ';', '=', '\0'}) t[c] = true;
  return t;
}();

}  // namespace

bool ProfileReadLine(std::span<const uint8_t> text, std::size_t* pos, ProfileLine* line) {
  const uint8_t* p = text.data();
  const std::size_t end = text.size();
  std::size_t i = *pos;
  while (i < end) {
    std::size_t n = 0;
    std::size_t content = kProfileLineMax + 1;  // no NUL stored yet
    bool seenEquals = false;
    bool comment = false;
    while (i < end) {
      // A run of ordinary bytes is stored (or, in a comment, passed over)
      // in one piece.
      std::size_t run = i;
      while (run < end && !kSpecial[p[run]]) ++run;
      if (!comment && n < kProfileLineMax) {
        std::size_t take = std::min(run - i, kProfileLineMax - n);
        std::memcpy(line->text + n, p + i, take);
        n += take;
      }
      i = run;
      if (i >= end) break;
      uint8_t c = p[i++];
      if (c == '\n') break;
      if (c == '\r' || comment) continue;
      if (c == ';' && !seenEquals) {
        comment = true;
        continue;
      }
      if (c == '=') seenEquals = true;
      if (n < kProfileLineMax) {
        if (c == '\0' && n < content) content = n;
        line->text[n++] = static_cast<char>(c);
      }
    }
    if (n > 0) {
      line->text[n] = '\0';
      line->length = n;
      line->content = content < n ? content : n;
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
