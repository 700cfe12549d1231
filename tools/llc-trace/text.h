// The pieces llc-trace's lines are made of, appended to a string without
// going through printf: a record line is a few dozen numbers, and formatting
// them one format string at a time was where a listing spent its time. Each
// gives the bytes of the printf conversion named beside it.
#ifndef LLC_TOOLS_LLC_TRACE_TEXT_H_
#define LLC_TOOLS_LLC_TRACE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace llc::tool {

// Decimal, at least `width` digits with leading zeros: %u, %llu, %06u.
inline void AppendDecimal(std::string& out, uint64_t v, unsigned width = 1) {
  char buf[20];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (unsigned n = static_cast<unsigned>(buf + sizeof buf - p); n < width; ++n) out += '0';
  out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

// Upper-case hexadecimal, at least `width` digits with leading zeros: %02X,
// %08X.
inline void AppendHex(std::string& out, uint32_t v, unsigned width) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  char* p = buf + sizeof buf;
  do {
    *--p = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  for (unsigned n = static_cast<unsigned>(buf + sizeof buf - p); n < width; ++n) out += '0';
  out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

// A byte as two upper-case hexadecimal digits behind `prefix`: "\\x%02X",
// "\\u%04X" (prefix "\\u00").
inline void AppendEscaped(std::string& out, std::string_view prefix, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += prefix;
  out += kDigits[c >> 4];
  out += kDigits[c & 0xF];
}

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_TEXT_H_
