// show, follow, check and stats.
#include "commands.h"

#include <time.h>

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
namespace {

using trace::Problem;
using trace::Record;

// Appends a record's line (or JSON object) and its line end.
void AppendRecord(std::string& out, const Options& o, const Record& r, uint64_t micros, const std::string& file) {
  if (o.json) AppendJson(out, r, micros, file, o.utc);
  else AppendLine(out, r, micros, o.utc);
  out += '\n';
}

// Writes what `out` holds to standard output and empties it; false when it
// could not be written.
bool WriteOut(std::string& out) {
  const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::ferror(stdout) == 0;
  out.clear();
  return ok;
}

void Print(const Options& o, const Record& r, uint64_t micros, const std::string& file) {
  std::string out;
  AppendRecord(out, o, r, micros, file);
  WriteOut(out);
}

}  // namespace

int Show(const Options& o) {
  RecordSet set(o);
  int rc = set.Prepare();
  // The lines are gathered in one buffer and written 64 KiB at a time.
  constexpr size_t kChunk = 1 << 16;
  std::string out;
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
      cut = r.cut;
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
    Problem p = reader.problem();
    if (p == Problem::kEmptyFile) {
      std::printf("%s: ok: empty file (an empty log)\n", file.c_str());
      continue;
    }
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
    if (perKind.empty()) first = t;
    last = t;
    ++perKind[r.kind];
    PerPid& p = perPid[r.processId];
    ++p.n;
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
  return rc;
}

namespace {

// What follow knows of a file between two looks.
struct Look {
  bool ok = false;
  // Not a trace file yet, but perhaps one being made: shorter than its
  // header (empty, or emptied by a rotation since it was opened), or with a
  // header of zeros (a new file, its first record written before its
  // header).
  bool notYet = false;
  uint32_t end = 0;
  std::vector<uint8_t> head;  // the first record's header, or empty
};

// Reads a trace file's header and its first record's header. What counts
// is what the read gives, not the size the file had when it was opened: a
// rotation may empty it in between.
Look LookAt(InputFile* in) {
  Look l;
  uint8_t h[trace::kFileHeaderBytes + trace::kRecordHeaderBytes];
  const size_t got = in->Read(h, sizeof h);
  if (got < trace::kFileHeaderBytes ||
      std::all_of(h, h + trace::kFileHeaderBytes, [](uint8_t b) { return b == 0; })) {
    l.notYet = true;
    return l;
  }
  if (!trace::HasFileMagic(h)) return l;
  l.ok = true;
  l.end = trace::EndOffsetOf(h, got);
  if (l.end >= sizeof h && got == sizeof h) l.head.assign(h + trace::kFileHeaderBytes, h + sizeof h);
  return l;
}

Look LookAt(const std::string& path) {
  InputFile in;
  std::string error;
  if (!in.Open(path, &error)) return Look{};
  return LookAt(&in);
}

// Follows one trace file across rotations. It knows the log it is in by
// that log's first record header (no two logs start with the same record)
// and how far it has printed it; when the file no longer starts with that
// record, the log has moved into the generation files, which are found by
// their first records too and never change once made.
class Follower {
 public:
  explicit Follower(const Options& o) : o_(o), file_(o.files[0].path) {}

  // One look; false when following must end with status `*rc`.
  bool Poll(int* rc) {
    InputFile in;
    std::string error;
    const std::vector<uint8_t> gen1 = LookAt(Gen(1)).head;
    if (!in.Open(file_, &error)) {
      if (!primed_ && o_.wait) {
        // Not there yet: everything written from now on is new, also what
        // reaches the generation files before the next look.
        primed_ = true;
        gen1Head_ = gen1;
        return true;
      }
      if (primed_) return true;  // gone for a moment: look again
      std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
      *rc = 1;
      return false;
    }
    const Look l = LookAt(&in);
    if (!l.ok) {
      if (l.notYet) {
        // An empty log, or one being made: like a file not there yet,
        // everything written to it from now on is new.
        if (!primed_) {
          primed_ = true;
          gen1Head_ = gen1;
        }
        return true;
      }
      // A header caught while it is written reads wrong for a moment: the
      // file is taken for something else only when the next look agrees.
      if (!badLook_) {
        badLook_ = true;
        return true;
      }
      Complain(file_, trace::Problem::kBadFileMagic, 0);
      *rc = 1;
      return false;
    }
    badLook_ = false;
    // A look is taken as one when generation 01 did not change around it.
    if (LookAt(Gen(1)).head != gen1) return true;
    if (!primed_) {
      primed_ = true;
      head_ = l.head;
      gen1Head_ = gen1;
      pos_ = o_.all ? trace::kFileHeaderBytes : std::max<uint32_t>(l.end, trace::kFileHeaderBytes);
    } else if (head_.empty() ? gen1 != gen1Head_ : (l.head != head_ || l.end < pos_)) {
      CatchUp();
      return Flushed(rc);  // the file itself at the next look
    }
    if (head_.empty()) head_ = l.head;  // the log seen empty got its first record
    if (!head_.empty()) pos_ = PrintCurrent(&in, l.end);
    gen1Head_ = gen1;
    return Flushed(rc);
  }

 private:
  // Prints the current file's records from pos_ to `end`, a part at a
  // time, each part only when the file still starts with the log's first
  // record after it was read (a rotation meanwhile would have put another
  // log's bytes there). Returns the offset behind what was printed.
  uint64_t PrintCurrent(InputFile* in, uint32_t end) {
    uint64_t pos = pos_;
    if (end <= pos || !in->Seek(pos)) return pos;
    trace::StreamReader reader(in, end, pos);
    Record r;
    std::string part;
    uint64_t next = pos;
    for (bool more = true; more;) {
      more = reader.Next(&r);
      if (more) {
        fit_.Add(r);
        const uint64_t t = fit_.Micros(r);
        if (Matches(o_, r, t)) AppendRecord(part, o_, r, t, file_);
        next = r.offset + r.length;
      }
      if (part.size() >= (1u << 20) || !more) {
        if (!in->Seek(0) || LookAt(in).head != head_) return pos;  // rotated: from generation 01 next time
        std::fputs(part.c_str(), stdout);
        part.clear();
        pos = next;
        if (more && !in->Seek(next)) return pos;
      }
    }
    return pos;
  }

  // Prints a generation file's records from `pos`; false when the file is
  // not the log `head` (the generations moved on meanwhile).
  bool PrintGeneration(unsigned k, const std::vector<uint8_t>& head, uint64_t pos) {
    InputFile in;
    std::string error;
    if (!in.Open(Gen(k), &error)) return false;
    const Look l = LookAt(&in);
    if (!l.ok || l.head != head) return false;
    if (l.end <= pos || !in.Seek(pos)) return true;
    trace::StreamReader reader(&in, l.end, pos);
    Record r;
    while (reader.Next(&r)) {
      fit_.Add(r);
      const uint64_t t = fit_.Micros(r);
      if (Matches(o_, r, t)) Print(o_, r, t, in.name());
    }
    return true;
  }

  // The log followed has moved into the generation files (once or more):
  // prints its rest and every newer generation, oldest first, from one
  // consistent listing of their first records; then the current file is
  // read from its start at the next look.
  void CatchUp() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::vector<uint8_t> gen1 = LookAt(Gen(1)).head;
      std::vector<std::vector<uint8_t>> heads;  // heads[k - 1]: generation k
      bool gap = false;
      for (unsigned k = 1; k <= 999; ++k) {
        Look g = LookAt(Gen(k));
        if (!g.ok) {
          // A writer moving its generations up leaves one missing for a moment.
          gap = k < 999 && LookAt(Gen(k + 1)).ok;
          break;
        }
        heads.push_back(g.head);
      }
      const Look current = LookAt(file_);
      const bool listed = !gap && (heads.empty() ? gen1.empty() : heads[0] == gen1);
      if (!listed || LookAt(Gen(1)).head != gen1) continue;  // moving: list them again
      // The generation that holds the log followed: by its first record, or,
      // for a log seen empty, the one after the generation 01 seen then.
      size_t from = 0;
      for (size_t k = 1; k <= heads.size() && from == 0; ++k) {
        if (!head_.empty() ? heads[k - 1] == head_ : heads[k - 1] == gen1Head_) from = head_.empty() ? k - 1 : k;
      }
      if (from == 0 && !(head_.empty() && !gen1Head_.empty() && heads[0] == gen1Head_)) {
        if (head_.empty() && gen1Head_.empty()) {
          from = heads.size();  // no generation was there: all of them are new
        } else {
          std::fprintf(stderr, "llc-trace: %s: rotated more often than it keeps generations; records were lost\n",
                       file_.c_str());
          from = heads.size();
          pos_ = trace::kFileHeaderBytes;
        }
      }
      bool moved = false;
      for (size_t k = from; k >= 1 && !moved; --k) {
        if (!PrintGeneration(static_cast<unsigned>(k), heads[k - 1], head_ == heads[k - 1] ? pos_ : 12)) {
          moved = true;
          break;
        }
        head_ = heads[k - 1];  // done with it: a retry starts after it
        pos_ = UINT32_MAX;
      }
      if (moved) continue;
      head_ = current.head;
      gen1Head_ = gen1;
      pos_ = trace::kFileHeaderBytes;
      return;
    }
  }

  bool Flushed(int* rc) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    *rc = 1;
    return false;
  }

  std::string Gen(unsigned k) const { return trace::GenerationPath(file_, o_.files[0].extPos, k); }

  const Options& o_;
  const std::string file_;
  TimeFit fit_;
  bool primed_ = false;
  bool badLook_ = false;  // the last look found something that is not a trace file
  uint64_t pos_ = trace::kFileHeaderBytes;
  std::vector<uint8_t> head_, gen1Head_;
};

double Since(const struct timespec& start) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int Follow(const Options& o) {
  if (o.files.size() != 1 || o.files[0].path == "-") {
    std::fprintf(stderr, "llc-trace: follow takes exactly one file (not standard input)\n");
    return 2;
  }
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  Follower f(o);
  for (;;) {
    int rc = 0;
    if (!f.Poll(&rc)) return rc;
    if (o.forSeconds > 0 && Since(start) >= o.forSeconds) return 0;
    struct timespec nap {0, 100 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

}  // namespace llc::tool
