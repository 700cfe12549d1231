// The records of a set of trace files as llc-trace's commands see them: the
// files (each with its generation files, standard input copied aside so
// that it can be read more than once), the fitted microsecond times, the
// filters, and the order: file order, or time order across all files,
// processes and threads with the copies of a record dropped. Time order is
// an external merge sort: runs of at most a fixed amount of memory sorted
// and set aside in temporary files, then merged a bounded number at a time
// (into longer runs while there are more), so a set of any size is read in
// bounded memory with a bounded number of open files.
#ifndef LLC_TOOLS_LLC_TRACE_PIPELINE_H_
#define LLC_TOOLS_LLC_TRACE_PIPELINE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "time_fit.h"
#include "trace/reader.h"

namespace llc::tool {

// Takes a record and its time; false stops the walk (the output failed).
using Sink = std::function<bool(const trace::Record& r, uint64_t micros, const std::string& file)>;

struct WalkResult {
  uint64_t records = 0;        // given to the sink
  uint64_t copiesDropped = 0;  // records dropped as copies of one given
  bool stopped = false;        // the sink asked to stop
  bool failed = false;         // the sort failed (said on stderr): the records given are not all
};

class RecordSet {
 public:
  explicit RecordSet(const Options& o);
  RecordSet(const RecordSet&) = delete;
  RecordSet& operator=(const RecordSet&) = delete;
  ~RecordSet();

  // Reads every file once for the time fit; reports each file that is
  // missing, unreadable or damaged on stderr. 0 when all were sound, else 1.
  int Prepare();
  // Gives the sink every record that passes the filters: in time order when
  // `sorted` (once each when `unique`), else in file order.
  WalkResult Walk(bool sorted, bool unique, const Sink& sink);
  const TimeFit& fit() const { return fit_; }
  // The files read (generation files included; "-" for standard input).
  const std::vector<std::string>& files() const { return files_; }

 private:
  struct Item;
  class Sorter;
  // Copies standard input to a temporary file; false with the reason.
  bool CopyStandardInput(std::string* error);
  bool ForEachStored(const std::function<bool(const trace::Record&, std::span<const uint8_t> stored,
                                              uint32_t file)>& f);

  const Options& o_;
  std::vector<std::string> files_;
  std::vector<bool> readable_;
  std::FILE* stdinCopy_ = nullptr;
  bool stdinTried_ = false, stdinCopied_ = false;
  uint64_t inputBytes_ = 0;
  TimeFit fit_;
};

// The files to read: with --generations each path's generation files, the
// oldest (highest number) first, then the path itself.
std::vector<std::string> ExpandFiles(const Options& o);
// Whether the record passes the filters (the line is made for --grep only).
bool Matches(const Options& o, const trace::Record& r, uint64_t micros);
void Complain(const std::string& file, trace::Problem p, uint64_t offset);
bool Healthy(trace::Problem p);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_PIPELINE_H_
