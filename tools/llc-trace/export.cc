// export: the Chrome trace-event format and JSON Lines.
#include "export.h"

#include <cstdio>

#include "commands.h"
#include "output.h"
#include "pipeline.h"
#include "render.h"
#include "status/result_codes.h"

namespace llc::tool {

std::string ChromeEvent(const trace::Record& r, uint64_t micros, const std::string& file) {
  std::string name = std::string(KindName(r.kind)) + " " + std::to_string(r.id);
  std::string extra;
  if (auto e = r.Error()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", e->code);
    name = std::string("error ") + code;
    if (const ResultCodeInfo* c = FindResultCode(e->code)) name += std::string(" ") + c->name;
    // Errors: scoped to the whole process (a line across it) and red in
    // the viewers that take the colour names of chrome://tracing.
    extra = ",\"s\":\"p\",\"cname\":\"terrible\"";
  } else {
    extra = ",\"s\":\"t\"";
  }
  return "{\"name\":" + JsonString(name) + ",\"cat\":\"" + KindName(r.kind) + "\",\"ph\":\"i\",\"ts\":" +
         std::to_string(micros) + ",\"pid\":" + std::to_string(r.processId) + ",\"tid\":" +
         std::to_string(r.threadId) + extra + ",\"args\":" + RenderJson(r, micros, file, true) + "}";
}

std::string ChromeMetadata(const std::map<ThreadKey, std::set<uint16_t>>& threads) {
  std::string out;
  std::set<uint32_t> pids;
  auto add = [&](const std::string& event) {
    if (!out.empty()) out += ",\n";
    out += event;
  };
  for (const auto& [key, statuses] : threads) {
    if (pids.insert(key.first).second) {
      add("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":" + std::to_string(key.first) +
          ",\"tid\":0,\"args\":{\"name\":\"pid " + std::to_string(key.first) + "\"}}");
    }
    const std::string name = "tid " + std::to_string(key.second) + " status " + StatusList(statuses);
    add("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":" + std::to_string(key.first) + ",\"tid\":" +
        std::to_string(key.second) + ",\"args\":{\"name\":" + JsonString(name) + "}}");
  }
  return out;
}

std::string XmlText(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        }
    }
  }
  return out;
}

int Export(const Options& o) {
  RecordSet set(o);
  OutputFile out;
  if (!out.OpenOrSay(o.output, set.files())) return 1;
  std::FILE* f = out.get();
  int rc = set.Prepare();
  const bool chrome = o.format == "chrome";
  std::map<ThreadKey, std::set<uint16_t>> threads;
  bool first = true;
  // The JSON starts with the first record (or after the last), so that a
  // sort that fails before it leaves no output at all.
  const char* opening = chrome ? "{\"traceEvents\":[\n" : "";
  const WalkResult res = set.Walk(true, true, [&](const trace::Record& r, uint64_t t, const std::string& file) {
    std::string line;
    if (chrome) {
      threads[{r.processId, r.threadId}].insert(r.statusId);
      line = (first ? opening : ",\n") + ChromeEvent(r, t, file);
    } else {
      line = RenderJson(r, t, file, o.utc) + "\n";
    }
    first = false;
    return std::fputs(line.c_str(), f) >= 0;
  });
  // A failed sort leaves the JSON without its end, so that nothing takes
  // it for the whole set.
  if (chrome && !res.failed) {
    const std::string meta = ChromeMetadata(threads);
    std::fprintf(f, "%s%s%s\n],\"displayTimeUnit\":\"ms\",\"otherData\":{\"producer\":\"llc-trace\"}}\n",
                 first ? opening : "", first || meta.empty() ? "" : ",\n", meta.c_str());
  }
  if (res.failed) rc = 1;
  return out.Finish(rc);
}

}  // namespace llc::tool
