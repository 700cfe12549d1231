// export: the Chrome trace-event format and JSON Lines.
#include "export.h"

#include <cstdio>

#include "commands.h"
#include "output.h"
#include "pipeline.h"
#include "render.h"
#include "status/result_codes.h"
#include "text.h"

namespace llc::tool {

void AppendChromeEvent(std::string& out, const trace::Record& r, uint64_t micros, const std::string& file) {
  out += "{\"name\":";
  auto e = r.Error();
  if (e) {
    std::string name = "error 0x";
    AppendHex(name, e->code, 8);
    if (const ResultCodeInfo* c = FindResultCode(e->code)) name.append(" ").append(c->name);
    AppendJsonString(out, name);
  } else {
    std::string name = KindName(r.kind);
    name += ' ';
    AppendDecimal(name, r.id);
    AppendJsonString(out, name);
  }
  out += ",\"cat\":\"";
  out += KindName(r.kind);
  out += "\",\"ph\":\"i\",\"ts\":";
  AppendDecimal(out, micros);
  out += ",\"pid\":";
  AppendDecimal(out, r.processId);
  out += ",\"tid\":";
  AppendDecimal(out, r.threadId);
  // Errors: scoped to the whole process (a line across it) and red in
  // the viewers that take the colour names of chrome://tracing.
  out += e ? ",\"s\":\"p\",\"cname\":\"terrible\"" : ",\"s\":\"t\"";
  out += ",\"args\":";
  AppendJson(out, r, micros, file, true);
  out += '}';
}

std::string ChromeEvent(const trace::Record& r, uint64_t micros, const std::string& file) {
  std::string out;
  AppendChromeEvent(out, r, micros, file);
  return out;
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
  // The lines are gathered in one buffer and written 64 KiB at a time.
  constexpr size_t kChunk = 1 << 16;
  std::string lines;
  lines.reserve(kChunk + 4096);
  auto write = [&] {
    const bool ok = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
    lines.clear();
    return ok;
  };
  const WalkResult res = set.Walk(true, true, [&](const trace::Record& r, uint64_t t, const std::string& file) {
    if (chrome) {
      threads[{r.processId, r.threadId}].insert(r.statusId);
      lines += first ? opening : ",\n";
      AppendChromeEvent(lines, r, t, file);
    } else {
      AppendJson(lines, r, t, file, o.utc);
      lines += '\n';
    }
    first = false;
    return lines.size() < kChunk || write();
  });
  write();
  // A failed sort leaves the JSON without its end, so that nothing takes
  // it for the whole set.
  if (chrome && !res.failed) {
    const std::string meta = ChromeMetadata(threads);
    std::fprintf(f, "%s%s%s\n],\"displayTimeUnit\":\"ms\",\"otherData\":{\"producer\":\"llc-trace\"}}\n",
                 first ? opening : "", first || meta.empty() ? "" : ",\n", meta.c_str());
  }
  if (res.failed) rc = 1;
  // An output file cut short by a failed sort is not left in place.
  return out.Finish(rc, !res.failed);
}

}  // namespace llc::tool
