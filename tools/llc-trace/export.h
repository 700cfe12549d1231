// Renderings of whole record sets for other viewers: the Chrome trace-event
// JSON format and the SVG timeline. The event and mark functions are apart
// from the commands so that the fuzz target can feed them any record.
#ifndef LLC_TOOLS_LLC_TRACE_EXPORT_H_
#define LLC_TOOLS_LLC_TRACE_EXPORT_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "trace/reader.h"

namespace llc::tool {

// One instant event of the trace-event format (no separator around it).
std::string ChromeEvent(const trace::Record& r, uint64_t micros, const std::string& file);
void AppendChromeEvent(std::string& out, const trace::Record& r, uint64_t micros, const std::string& file);
// The metadata events naming processes and threads, one per line, each
// followed by a comma but the last.
using ThreadKey = std::pair<uint32_t, uint32_t>;  // pid, tid
std::string ChromeMetadata(const std::map<ThreadKey, std::set<uint16_t>>& threads);

// Text for XML: printable ASCII with &, <, > and " as entities, every other
// byte as \xNN (the SVG stays valid UTF-8 whatever a record holds).
std::string XmlText(std::string_view text);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_EXPORT_H_
