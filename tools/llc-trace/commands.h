// The commands of llc-trace.
#ifndef LLC_TOOLS_LLC_TRACE_COMMANDS_H_
#define LLC_TOOLS_LLC_TRACE_COMMANDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace llc::trace {
struct Record;
}  // namespace llc::trace

namespace llc::tool {

// A trace file to read and where the writer inserts its generation numbers.
struct TraceFile {
  std::string path;  // "-": standard input
  size_t extPos = 0;
};

struct Options {
  bool json = false;
  bool generations = false;
  bool sort = false;         // time order across files, processes and threads
  bool unique = false;       // drop the copies of a record (implies sort)
  bool utc = false;          // times in UTC instead of local time
  bool all = false;          // follow: print the records already there first
  bool wait = false;         // follow: wait for a file that does not exist yet
  double forSeconds = 0;     // follow: stop after this long (0 = never)
  std::optional<uint32_t> pid, tid, id, category, status;
  std::optional<uint8_t> kind;
  std::optional<uint64_t> since, until;  // microseconds since 1970 UTC
  std::string grep;
  std::string format = "chrome";  // export: chrome or jsonl
  std::string output;             // export, timeline: -o FILE ("" or "-": standard output)
  std::vector<TraceFile> files;
};

// Appends a record's line (or JSON object, with --json) and its line end,
// as show and follow print it.
void AppendRecord(std::string& out, const Options& o, const trace::Record& r, uint64_t micros, const std::string& file);

// Exit codes: 0 all well, 1 a file is missing, damaged or not a trace file.
int Show(const Options& o);
int Follow(const Options& o);
int Check(const Options& o);
int Stats(const Options& o);
int Export(const Options& o);
int Timeline(const Options& o);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_COMMANDS_H_
