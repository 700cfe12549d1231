// show, check and stats (follow is in follow.cc).
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "input.h"
#include "pipeline.h"
#include "render.h"
#include "trace/format.h"
#include "trace/reader.h"

namespace llc::tool {

using trace::Problem;
using trace::Record;

// The file name goes only into the JSON form; a text line does not carry it. The line end is added
// here for both forms, so a caller can append record after record to one buffer.
void AppendRecord(std::string& out, const Options& o, const Record& r, uint64_t micros, const std::string& file) {
  if (o.json) AppendJson(out, r, micros, file, o.utc);
  else AppendLine(out, r, micros, o.utc);
  out += '\n';
}

namespace {

// Writes what `out` holds to standard output and empties it; false when it
// could not be written.
bool WriteOut(std::string& out) {
  // The error mark of stdout stays set, so after one failed write this gives false even when a
  // later fwrite takes every byte. An empty `out` compares 0 with 0 and leaves the answer to
  // ferror.
  const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::ferror(stdout) == 0;
  // Emptied after a failure too, so that the last WriteOut in Show does not send the same bytes
  // twice.
  out.clear();
  return ok;
}

}  // namespace

int Show(const Options& o) {
  RecordSet set(o);
  int rc = set.Prepare();
  // The lines are gathered in one buffer and written 64 KiB at a time.
  constexpr size_t kChunk = 1 << 16;
  std::string out;
  // The size is tested after a line is added, so the buffer runs past 64 KiB by part of a line:
  // 65500 bytes and a line of 200 make 65700, written whole. The extra 4096 bytes spare a
  // reallocation for that.
  out.reserve(kChunk + 4096);
  const WalkResult res = set.Walk(o.sort || o.unique, o.unique, [&](const Record& r, uint64_t t, const std::string& f) {
    AppendRecord(out, o, r, t, f);
    return out.size() < kChunk || WriteOut(out);
  });
  WriteOut(out);
  if (res.failed) rc = 1;
  std::fflush(stdout);
  return rc;
}

// Reads each file by itself, without RecordSet, and goes on after a bad one; once rc is 1 it stays
// 1. Faults go to stderr, the verdict on each file that opened to stdout.
int Check(const Options& o) {
  int rc = 0;
  for (const std::string& file : ExpandFiles(o)) {
    InputFile in;
    std::string error;
    if (!in.Open(file, &error)) {
      std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
      rc = 1;
      continue;
    }
    trace::StreamReader reader(&in, in.size());
    Record r;
    size_t count = 0;
    std::vector<std::string> faults;
    bool cut = false;
    char buf[160];
    while (reader.Next(&r)) {
      ++count;
      // Overwritten by each record, so after the loop it tells of the last one only.
      cut = r.cut;
      // Only the low four bits of timeFlags are fixed: 0x13 passes, 0x12 is a fault. A fault here
      // does not end the loop, and the same record can add a second one below.
      if (r.version != 3 || r.reserved0 != 0 || (r.timeFlags & 0xF) != 3 || r.reserved1 != 0 ||
          r.reserved2 != 0) {
        std::snprintf(buf, sizeof buf, "record at offset %llu: a fixed header byte is wrong",
                      static_cast<unsigned long long>(r.offset));
        faults.push_back(buf);
      }
      if (r.milliseconds > 999 || r.microseconds > 999999) {
        std::snprintf(buf, sizeof buf, "record at offset %llu: time field out of range",
                      static_cast<unsigned long long>(r.offset));
        faults.push_back(buf);
      }
    }
    // Next gives false at a normal end as well as at damage; only the reader's state tells them
    // apart.
    Problem p = reader.problem();
    if (p == Problem::kEmptyFile) {
      std::printf("%s: ok: empty file (an empty log)\n", file.c_str());
      continue;
    }
    // A failed read is reported in place of the reader's problem, and the header's reserved word
    // is looked at only when neither was found.
    if (reader.readFailed()) {
      faults.push_back("cannot read the file");
    } else if (!Healthy(p)) {
      if (trace::IsNotTraceFile(p)) {
        faults.push_back(std::string(trace::ProblemText(p)));
      } else {
        std::snprintf(buf, sizeof buf, "%s (offset %llu)", std::string(trace::ProblemText(p)).c_str(),
                      static_cast<unsigned long long>(reader.problemOffset()));
        faults.push_back(buf);
      }
    } else if (reader.headerReserved() != 0) {
      faults.push_back("file header: reserved word is not 0");
    }
    if (faults.empty()) {
      std::printf("%s: ok: %zu records, end offset %u, file size %llu%s\n", file.c_str(), count,
                  reader.endOffset(), static_cast<unsigned long long>(in.size().value_or(reader.endOffset())),
                  cut ? "; the last record is cut to fit the file" : "");
    } else {
      rc = 1;
      for (const std::string& f : faults) std::fprintf(stderr, "llc-trace: %s: %s\n", file.c_str(), f.c_str());
      std::printf("%s: bad: %zu whole records before the first fault\n", file.c_str(), count);
    }
  }
  std::fflush(stdout);
  return rc;
}

// Walks sorted and without copies whatever --sort and --unique say, so a record present in two
// files counts once.
int Stats(const Options& o) {
  RecordSet set(o);
  int rc = set.Prepare();
  std::map<unsigned, uint64_t> perKind;
  struct PerPid {
    uint64_t n = 0;
    int32_t uncertainty = 0;
  };
  std::map<unsigned, PerPid> perPid;
  struct PerThread {
    uint64_t n = 0;
    std::set<uint16_t> statuses;
  };
  std::map<std::pair<unsigned, unsigned>, PerThread> perThread;
  uint64_t first = 0, last = 0;
  const WalkResult res = set.Walk(true, true, [&](const Record& r, uint64_t t, const std::string&) {
    // perKind is empty only before the first record, so this test must come before the count
    // below. A `first` of 0 would not do as the mark, since 0 can be a time.
    if (perKind.empty()) first = t;
    last = t;
    ++perKind[r.kind];
    PerPid& p = perPid[r.processId];
    ++p.n;
    // Keeps the widest bound of the process: 40, 15 and 90 give 90.
    p.uncertainty = std::max(p.uncertainty, set.fit().Uncertainty(r));
    PerThread& th = perThread[{r.processId, r.threadId}];
    ++th.n;
    th.statuses.insert(r.statusId);
    return true;
  });
  // Counts of a sort that failed would pass for the whole set's.
  if (res.failed) return 1;
  std::printf("records: %llu distinct, %llu copies dropped\n", static_cast<unsigned long long>(res.records),
              static_cast<unsigned long long>(res.copiesDropped));
  // With no records both times are still their initial 0, which would print as a real date.
  if (res.records != 0) {
    std::printf("first: %s\n", IsoTime(first, o.utc).c_str());
    std::printf("last:  %s\n", IsoTime(last, o.utc).c_str());
  }
  std::printf("per kind:\n");
  for (auto [k, n] : perKind) std::printf("  %-6s %llu\n", KindName(static_cast<uint8_t>(k)), static_cast<unsigned long long>(n));
  std::printf("per process:\n");
  for (const auto& [pid, p] : perPid)
    std::printf("  pid %u: %llu (times within +-%d us)\n", pid, static_cast<unsigned long long>(p.n), p.uncertainty);
  std::printf("per thread:\n");
  for (const auto& [pt, th] : perThread) {
    std::printf("  pid %u tid %u: %llu (status %s)\n", pt.first, pt.second, static_cast<unsigned long long>(th.n),
                StatusList(th.statuses).c_str());
  }
  std::fflush(stdout);
  // A nonzero code from Prepare does not hold back the counts; it is returned after they are
  // printed.
  return rc;
}

}  // namespace llc::tool
