// Reading, fitting, filtering and ordering the records of a set of files.
#include "pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <queue>

#include "input.h"
#include "port/temp_file.h"
#include "render.h"
#include "trace/format.h"

namespace llc::tool {
namespace {

using trace::Problem;
using trace::Record;

// The memory the sort may hold before it sets a run aside: 64 MiB, or an
// eighth of the input when that is less (at least 4 MiB), so that the tool
// stays well under a quarter of a large input. The temporary runs' read
// buffers take the place of the records once runs are merged (1 MiB a run,
// less when there are many). LLC_TRACE_SORT_MEMORY (bytes) sets it.
constexpr size_t kDefaultSortBytes = 64u << 20;
constexpr size_t kFloorSortBytes = 4u << 20;
constexpr size_t kMinSortBytes = 1024;
constexpr size_t kSpillChunk = 1u << 20;
// How many runs one merge reads at once. Runs beyond it are merged, that
// many at a time, into longer runs, so the sort holds a few hundred files
// open at most whatever the size of its input (well under the usual limit
// of 1,024 descriptors, with room for the inputs and outputs).
// LLC_TRACE_SORT_FANIN lowers it (at least 2), for tests.
constexpr size_t kDefaultFanIn = 64;
constexpr size_t kMinFanIn = 2;

std::optional<uint64_t> NumberFromEnvironment(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  if (end == v || *end != '\0') return std::nullopt;
  return n;
}

size_t SortBudget(uint64_t inputBytes) {
  if (const auto n = NumberFromEnvironment("LLC_TRACE_SORT_MEMORY"))
    return static_cast<size_t>(std::clamp<uint64_t>(*n, kMinSortBytes, SIZE_MAX));
  return static_cast<size_t>(std::clamp<uint64_t>(inputBytes / 8, kFloorSortBytes, kDefaultSortBytes));
}

size_t SortFanIn() {
  const auto n = NumberFromEnvironment("LLC_TRACE_SORT_FANIN");
  return n ? static_cast<size_t>(std::clamp<uint64_t>(*n, kMinFanIn, kDefaultFanIn)) : kDefaultFanIn;
}

}  // namespace

bool Healthy(Problem p) { return p == Problem::kNone || p == Problem::kEmptyFile; }

void Complain(const std::string& file, Problem p, uint64_t offset) {
  if (trace::IsNotTraceFile(p)) {
    std::fprintf(stderr, "llc-trace: %s: %s\n", file.c_str(), std::string(trace::ProblemText(p)).c_str());
  } else {
    std::fprintf(stderr, "llc-trace: %s: %s (offset %llu)\n", file.c_str(),
                 std::string(trace::ProblemText(p)).c_str(), static_cast<unsigned long long>(offset));
  }
}

std::vector<std::string> ExpandFiles(const Options& o) {
  std::vector<std::string> out;
  for (const TraceFile& f : o.files) {
    for (unsigned k = 999; o.generations && f.path != "-" && k >= 1; --k) {
      std::string g = trace::GenerationPath(f.path, f.extPos, k);
      if (RegularFileExists(g)) out.push_back(g);
    }
    out.push_back(f.path);
  }
  return out;
}

// One record waiting in the sort: its order key and where its stored bytes
// are.
struct RecordSet::Item {
  uint64_t micros;
  uint32_t pid, tid;
  uint16_t seq;
  uint32_t file;
  uint64_t order;   // position in the input, so that equal keys keep it
  uint64_t offset;  // in its file
  uint64_t at;      // in the arena
  uint32_t bytes;

  bool operator<(const Item& b) const {
    if (micros != b.micros) return micros < b.micros;
    if (pid != b.pid) return pid < b.pid;
    if (seq != b.seq) return seq < b.seq;
    if (tid != b.tid) return tid < b.tid;
    return order < b.order;
  }
  bool SameOrigin(const Item& b) const { return micros == b.micros && pid == b.pid && seq == b.seq && tid == b.tid; }
};

// External merge sort of stored records; see pipeline.h. Every write and
// flush of a run is checked, and every merge gives exactly as many records
// as went into its runs, so that a full disk or a run read back short fails
// the sort (with the reason in error()) instead of losing records unnoticed.
//
// Runs form a stack whose levels never rise towards the top: a run set
// aside is of level 0, and whenever the top `fanIn` runs are of one level
// they are merged into one run of the next level, so each record is
// written again once a level (about log base fanIn of the number of runs)
// and no level holds more than fanIn - 1 runs. Items order strictly (their
// input position breaks ties), so however the runs are grouped the records
// come out in the same order as from one merge or the sort in memory.
class RecordSet::Sorter {
 public:
  Sorter(size_t budget, size_t fanIn) : budget_(budget), fanIn_(fanIn) {}
  ~Sorter() {
    for (const RunFile& r : runs_) std::fclose(r.f);
  }

  bool Add(Item item, std::span<const uint8_t> stored) {
    if (arena_.size() + stored.size() + (items_.size() + 1) * sizeof(Item) > budget_ && !items_.empty()) {
      if (!Spill()) return false;
    }
    item.at = arena_.size();
    item.bytes = static_cast<uint32_t>(stored.size());
    arena_.insert(arena_.end(), stored.begin(), stored.end());
    items_.push_back(item);
    ++added_;
    return true;
  }

  // Gives every item in order; false when a run could not be written or
  // read back whole.
  template <typename F>
  bool Drain(F&& give) {
    std::sort(items_.begin(), items_.end());
    if (runs_.empty()) {
      for (const Item& it : items_)
        if (!give(it, std::span<const uint8_t>(arena_).subspan(it.at, it.bytes))) return true;
      return true;
    }
    if (!items_.empty() && !Spill()) return false;
    // The last merge reads at most fanIn runs: the newest (shortest) ones
    // are merged first until they fit.
    while (runs_.size() > fanIn_) {
      if (!Collapse(std::min(fanIn_, runs_.size() - fanIn_ + 1))) return false;
    }
    ReleaseArena();
    uint64_t given = 0;
    bool stopped = false;
    auto pass = [&](const Item& it, std::span<const uint8_t> bytes) {
      stopped = !give(it, bytes);
      return !stopped;
    };
    if (!Merge(0, runs_.size(), &given, pass)) return false;
    if (!stopped && given != added_) return Fail("lost records in", EIO);
    return true;
  }

  // Why the sort failed: "cannot write a temporary file in /tmp: No space
  // left on device".
  const std::string& error() const { return error_; }

 private:
  struct RunFile {
    std::FILE* f;
    unsigned level;
    uint64_t items;
  };
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  bool Fail(const char* what, int error) {
    error_ = std::string(what) + " a temporary file in " + dir_ + ": " + port::SystemMessage(error);
    return false;
  }

  // A new run in a temporary file (removed when closed): items and their
  // bytes, gathered and written a megabyte at a time; every write checked.
  class RunWriter {
   public:
    explicit RunWriter(std::FILE* f) : f_(f) { out_.reserve(kSpillChunk + sizeof(Item) + 65536); }
    bool Put(const Item& it, std::span<const uint8_t> bytes) {
      const auto* head = reinterpret_cast<const uint8_t*>(&it);
      out_.insert(out_.end(), head, head + sizeof it);
      out_.insert(out_.end(), bytes.begin(), bytes.end());
      ++items_;
      return out_.size() < kSpillChunk || Write();
    }
    // Writes what is left and goes back to the start for reading.
    bool Finish() {
      if (!Write() || std::fflush(f_) != 0 || std::ferror(f_) != 0) return false;
      std::rewind(f_);
      return true;
    }
    uint64_t items() const { return items_; }

   private:
    bool Write() {
      const bool ok = std::fwrite(out_.data(), 1, out_.size(), f_) == out_.size();
      out_.clear();
      return ok;
    }
    std::FILE* f_;
    std::vector<uint8_t> out_;
    uint64_t items_ = 0;
  };

  // A new temporary file for a run; null when it cannot be made.
  std::FILE* NewRunFile() {
    if (dir_.empty()) dir_ = port::TemporaryDirectory();
    std::FILE* f = nullptr;
    if (const int rc = port::OpenTemporaryFile(dir_, &f); rc != 0) {
      Fail("cannot make", rc);
      return nullptr;
    }
    errno = 0;
    return f;
  }

  bool WriteFailed() { return Fail("cannot write", errno != 0 ? errno : EIO); }

  // Writes the sorted items to a new run of level 0, then merges full
  // levels.
  bool Spill() {
    std::sort(items_.begin(), items_.end());
    std::FILE* f = NewRunFile();
    if (f == nullptr) return false;
    runs_.push_back(RunFile{f, 0, 0});
    RunWriter out(f);
    for (const Item& it : items_)
      if (!out.Put(it, std::span<const uint8_t>(arena_).subspan(it.at, it.bytes))) return WriteFailed();
    if (!out.Finish()) return WriteFailed();
    runs_.back().items = out.items();
    items_.clear();
    arena_.clear();
    while (runs_.size() >= fanIn_ && runs_[runs_.size() - fanIn_].level == runs_.back().level) {
      if (!Collapse(fanIn_)) return false;
    }
    return true;
  }

  // Merges the top `k` runs into one of the next level above theirs.
  bool Collapse(size_t k) {
    ReleaseArena();
    const size_t first = runs_.size() - k;
    uint64_t expected = 0;
    unsigned level = 0;
    for (size_t i = first; i < runs_.size(); ++i) {
      expected += runs_[i].items;
      level = std::max(level, runs_[i].level + 1);
    }
    std::unique_ptr<std::FILE, CloseFile> f(NewRunFile());
    if (f == nullptr) return false;
    RunWriter out(f.get());
    bool written = true;
    uint64_t given = 0;
    auto put = [&](const Item& it, std::span<const uint8_t> bytes) { return written = out.Put(it, bytes); };
    if (!Merge(first, k, &given, put)) return false;
    if (!written || !out.Finish()) return WriteFailed();
    if (given != expected) return Fail("lost records in", EIO);
    for (size_t i = first; i < runs_.size(); ++i) std::fclose(runs_[i].f);
    runs_.resize(first);
    runs_.push_back(RunFile{f.release(), level, given});
    return true;
  }

  // The records' memory goes to the runs' read buffers while they merge.
  void ReleaseArena() {
    std::vector<uint8_t>().swap(arena_);
    std::vector<Item>().swap(items_);
  }

  struct Cursor {
    std::FILE* f;
    Item head;
    std::vector<uint8_t> bytes;
    ReadAhead ahead;

    size_t Get(void* to, size_t n) { return ahead.Read(f, to, n); }
    // The run's next item: 1, 0 at its end, -1 when it is cut or unreadable.
    int Next() {
      const size_t got = Get(&head, sizeof head);
      if (got == 0) return std::ferror(f) ? -1 : 0;
      if (got != sizeof head) return -1;
      bytes.resize(head.bytes);
      return Get(bytes.data(), head.bytes) == head.bytes ? 1 : -1;
    }
  };

  // Gives the items of the `n` runs from `first` in order, counting them in
  // *given, until `give` says false; false when a run cannot be read back.
  template <typename F>
  bool Merge(size_t first, size_t n, uint64_t* given, F&& give) {
    const size_t perRun = std::clamp<size_t>(budget_ / n, 4096, 1u << 20);
    std::vector<Cursor> cursors(n);
    auto later = [&](size_t a, size_t b) { return cursors[b].head < cursors[a].head; };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
    errno = 0;
    auto next = [&](size_t i) {
      const int got = cursors[i].Next();
      if (got > 0) heads.push(i);
      return got >= 0;
    };
    for (size_t i = 0; i < n; ++i) {
      cursors[i].f = runs_[first + i].f;
      cursors[i].ahead = ReadAhead(perRun);
      if (!next(i)) return Fail("cannot read back", errno != 0 ? errno : EIO);
    }
    while (!heads.empty()) {
      const size_t i = heads.top();
      heads.pop();
      ++*given;
      if (!give(cursors[i].head, std::span<const uint8_t>(cursors[i].bytes))) return true;
      if (!next(i)) return Fail("cannot read back", errno != 0 ? errno : EIO);
    }
    return true;
  }

  size_t budget_;
  size_t fanIn_;
  std::vector<Item> items_;
  std::vector<uint8_t> arena_;
  std::vector<RunFile> runs_;
  uint64_t added_ = 0;
  std::string dir_;
  std::string error_;
};

RecordSet::RecordSet(const Options& o) : o_(o), files_(ExpandFiles(o)) {}

RecordSet::~RecordSet() {
  if (stdinCopy_ != nullptr) std::fclose(stdinCopy_);
}

bool RecordSet::ForEachStored(
    const std::function<bool(const Record&, std::span<const uint8_t>, uint32_t)>& f) {
  Record r;
  for (uint32_t i = 0; i < files_.size(); ++i) {
    if (!readable_[i]) continue;
    InputFile in;
    std::string error;
    const bool open = files_[i] == "-" ? in.OpenCopy(stdinCopy_, "-") : in.Open(files_[i], &error);
    if (!open) continue;  // said at Prepare; a file gone since then is read as empty
    trace::StreamReader reader(&in, in.size());
    while (reader.Next(&r))
      if (!f(r, reader.stored(), i)) return false;
  }
  return true;
}

bool RecordSet::CopyStandardInput(std::string* error) {
  const std::string dir = port::TemporaryDirectory();
  if (const int rc = port::OpenTemporaryFile(dir, &stdinCopy_); rc != 0) {
    *error = "cannot make a temporary file in " + dir + ": " + port::SystemMessage(rc);
    return false;
  }
  InputFile source;
  std::string ignored;  // standard input always opens
  source.Open("-", &ignored);
  uint8_t buf[65536];
  size_t got = source.Read(buf, trace::kFileHeaderBytes);
  uint64_t left = 0;
  if (got == trace::kFileHeaderBytes && trace::HasFileMagic(buf)) left = trace::EndOffsetOf(buf, got) - got;
  errno = 0;
  bool ok = std::fwrite(buf, 1, got, stdinCopy_) == got;
  while (ok && left > 0) {
    const size_t n = source.Read(buf, static_cast<size_t>(std::min<uint64_t>(left, sizeof buf)));
    if (n == 0) break;
    ok = std::fwrite(buf, 1, n, stdinCopy_) == n;
    left -= n;
  }
  if (ok && std::fflush(stdinCopy_) == 0 && std::ferror(stdinCopy_) == 0) return true;
  *error = "cannot write a temporary file in " + dir + ": " + port::SystemMessage(errno != 0 ? errno : EIO);
  return false;
}

int RecordSet::Prepare() {
  int rc = 0;
  readable_.assign(files_.size(), false);
  Record r;
  for (size_t i = 0; i < files_.size(); ++i) {
    const std::string& file = files_[i];
    InputFile in;
    std::string error;
    bool open;
    if (file == "-") {
      // Standard input is read more than once: copied to a temporary file,
      // up to the end offset its header gives (4 GiB at most), so that an
      // endless input (a device of zeros) ends at once.
      if (!stdinTried_) {
        stdinTried_ = true;
        std::string why;
        stdinCopied_ = CopyStandardInput(&why);
        if (!stdinCopied_) std::fprintf(stderr, "llc-trace: cannot keep a copy of standard input: %s\n", why.c_str());
      }
      if (!stdinCopied_) {
        rc = 1;
        continue;
      }
      open = in.OpenCopy(stdinCopy_, "-");
    } else {
      open = in.Open(file, &error);
    }
    if (!open) {
      std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
      rc = 1;
      continue;
    }
    readable_[i] = true;
    inputBytes_ += in.size().value_or(0);
    trace::StreamReader reader(&in, in.size());
    while (reader.Next(&r)) fit_.Add(r);
    if (reader.readFailed()) {
      std::fprintf(stderr, "llc-trace: cannot read %s\n", file.c_str());
      rc = 1;
    } else if (!Healthy(reader.problem())) {
      Complain(file, reader.problem(), reader.problemOffset());
      rc = 1;
    }
  }
  return rc;
}

bool Matches(const Options& o_, const Record& r, uint64_t micros) {
  if (o_.pid && r.processId != *o_.pid) return false;
  if (o_.tid && r.threadId != *o_.tid) return false;
  if (o_.kind && r.kind != *o_.kind) return false;
  if (o_.id && r.id != *o_.id) return false;
  if (o_.category && r.category != *o_.category) return false;
  if (o_.status && r.statusId != *o_.status) return false;
  if (o_.since && micros < *o_.since) return false;
  if (o_.until && micros > *o_.until) return false;
  if (!o_.grep.empty() && RenderLine(r, micros, o_.utc).find(o_.grep) == std::string::npos) return false;
  return true;
}

WalkResult RecordSet::Walk(bool sorted, bool unique, const Sink& sink) {
  WalkResult res;
  if (!sorted) {
    ForEachStored([&](const Record& r, std::span<const uint8_t>, uint32_t file) {
      const uint64_t t = fit_.Micros(r);
      if (!Matches(o_, r, t)) return true;
      ++res.records;
      if (!sink(r, t, files_[file])) {
        res.stopped = true;
        return false;
      }
      return true;
    });
    return res;
  }
  Sorter sorter(SortBudget(inputBytes_), SortFanIn());
  uint64_t order = 0;
  const bool read = ForEachStored([&](const Record& r, std::span<const uint8_t> stored, uint32_t file) {
    const uint64_t t = fit_.Micros(r);
    if (!Matches(o_, r, t)) return true;
    Item it{t, r.processId, r.threadId, r.sequence, file, order++, r.offset, 0, 0};
    return sorter.Add(it, stored);
  });
  // The records given so far with the key of the last one, to drop copies.
  std::vector<std::vector<uint8_t>> group;
  Item last{};
  bool any = false;
  Record r;
  const bool drained = read && sorter.Drain([&](const Item& it, std::span<const uint8_t> stored) {
    if (unique) {
      if (!any || !it.SameOrigin(last)) group.clear();
      const bool copy = std::any_of(group.begin(), group.end(), [&](const std::vector<uint8_t>& g) {
        return g.size() == stored.size() && std::memcmp(g.data(), stored.data(), g.size()) == 0;
      });
      any = true;
      last = it;
      if (copy) {
        ++res.copiesDropped;
        return true;
      }
      group.emplace_back(stored.begin(), stored.end());
    }
    trace::DecodeStored(stored, it.offset, &r);
    ++res.records;
    if (!sink(r, it.micros, files_[it.file])) {
      res.stopped = true;
      return false;
    }
    return true;
  });
  if (!drained) {
    std::fprintf(stderr, "llc-trace: cannot sort the records: %s\n", sorter.error().c_str());
    res.failed = true;
  }
  return res;
}

}  // namespace llc::tool
