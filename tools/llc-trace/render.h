// Rendering of trace records for llc-trace: one text line, or one JSON
// object, per record, with its fitted time in ISO 8601.
#ifndef LLC_TOOLS_LLC_TRACE_RENDER_H_
#define LLC_TOOLS_LLC_TRACE_RENDER_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "trace/reader.h"

namespace llc::tool {

const char* KindName(uint8_t kind);
// "2026-12-22T19:45:01.123456+01:00" in local time, or with "Z" in UTC.
std::string IsoTime(uint64_t micros, bool utc);
void AppendIsoTime(std::string& out, uint64_t micros, bool utc);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
// The offset of local time from UTC at `seconds`, in seconds.
int64_t UtcOffsetSeconds(int64_t seconds);
std::string HexPreview(std::span<const uint8_t> bytes);
void AppendHexPreview(std::string& out, std::span<const uint8_t> bytes);
// Text with every control byte (C0, DEL, C1, and the UTF-8 forms of the C1
// characters) as \xNN, so that it cannot drive a terminal.
std::string Printable(std::string_view text);
void AppendPrintable(std::string& out, std::string_view text);
// A JSON string: ASCII only, everything else as \u00NN.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);
// "LLC_E_INVALID: invalid argument ..." for a code of the library, else "".
std::string CodeText(uint32_t code);
// Status ids joined by commas: "3,5".
std::string StatusList(const std::set<uint16_t>& ids);
// A record's line of text and its JSON object; the Append forms add them to
// `out` (the listings reuse one buffer).
std::string RenderLine(const trace::Record& r, uint64_t micros, bool utc);
void AppendLine(std::string& out, const trace::Record& r, uint64_t micros, bool utc);
std::string RenderJson(const trace::Record& r, uint64_t micros, const std::string& file, bool utc);
void AppendJson(std::string& out, const trace::Record& r, uint64_t micros, std::string_view file, bool utc);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_RENDER_H_
