// The four commands of llc-trace.
#ifndef LLC_TOOLS_LLC_TRACE_COMMANDS_H_
#define LLC_TOOLS_LLC_TRACE_COMMANDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace llc::tool {

// A trace file to read and where the writer inserts its generation numbers.
struct TraceFile {
  std::string path;
  size_t extPos = 0;
};

struct Options {
  bool json = false;
  bool generations = false;
  bool all = false;          // follow: print the records already there first
  double forSeconds = 0;     // follow: stop after this long (0 = never)
  std::optional<uint32_t> pid, tid, id;
  std::optional<uint8_t> kind;
  std::string grep;
  std::vector<TraceFile> files;
};

// Exit codes: 0 all well, 1 a file is missing, damaged or not a trace file.
int Show(const Options& o);
int Follow(const Options& o);
int Check(const Options& o);
int Stats(const Options& o);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_COMMANDS_H_
