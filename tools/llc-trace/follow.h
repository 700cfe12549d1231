// follow: one trace file followed across rotations, one look at a time.
#ifndef LLC_TOOLS_LLC_TRACE_FOLLOW_H_
#define LLC_TOOLS_LLC_TRACE_FOLLOW_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "input.h"
#include "time_fit.h"
#include "trace/format.h"

namespace llc::tool {

// Follows one trace file across rotations, printing to standard output. It
// knows the log it is in by that log's first record header (no two logs
// start with the same record) and how far it has printed it; when the file
// no longer starts with that record, the log has moved into the generation
// files, which are found by their first records too and never change once
// made.
class Follower {
 public:
  explicit Follower(const Options& o) : o_(o), file_(o.files[0].path) {}

  // One look; false when following must end with status `*rc`.
  bool Poll(int* rc);
  // Whether the last look was a first one that a rotation overtook, to be
  // taken again without waiting.
  bool lookAgainAtOnce() const { return lookAgainAtOnce_; }

  // For tests: runs in every look after generation 01 is looked at and
  // before the file is opened, where another process's rotation may fall.
  std::function<void()> betweenGenerationAndFile;

 private:
  uint64_t PrintCurrent(InputFile* in, uint32_t end);
  bool PrintGeneration(unsigned k, const std::vector<uint8_t>& head, uint64_t pos);
  void CatchUp();
  bool Flushed(int* rc);
  std::string Gen(unsigned k) const;

  const Options& o_;
  const std::string file_;
  TimeFit fit_;
  bool primed_ = false;
  bool badLook_ = false;  // the last look found something that is not a trace file
  bool lookAgainAtOnce_ = false;
  uint64_t pos_ = trace::kFileHeaderBytes;
  std::vector<uint8_t> head_, gen1Head_;
};

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_FOLLOW_H_
