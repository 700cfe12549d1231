// Rendering of trace records for llc-trace: one text line, or one JSON
// object, per record.
#ifndef LLC_TOOLS_LLC_TRACE_RENDER_H_
#define LLC_TOOLS_LLC_TRACE_RENDER_H_

#include <string>

#include "trace/reader.h"

namespace llc::tool {

const char* KindName(uint8_t kind);
// "2026-12-22 19:45:01.123" in local time.
std::string LocalTime(uint32_t seconds, uint16_t milliseconds);
std::string HexPreview(std::span<const uint8_t> bytes);
std::string RenderLine(const trace::Record& r);
std::string RenderJson(const trace::Record& r, const std::string& file);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_RENDER_H_
