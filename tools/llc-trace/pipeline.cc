// Reading, fitting, filtering and ordering the records of a set of files.
#include "pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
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
// buffers come on top (1 MiB a run, less when there are many).
// LLC_TRACE_SORT_MEMORY (bytes) sets it.
constexpr size_t kDefaultSortBytes = 64u << 20;
constexpr size_t kFloorSortBytes = 4u << 20;
constexpr size_t kMinSortBytes = 1024;
constexpr size_t kSpillChunk = 1u << 20;

size_t SortBudget(uint64_t inputBytes) {
  if (const char* v = std::getenv("LLC_TRACE_SORT_MEMORY")) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end != v && *end == '\0') return std::max<size_t>(kMinSortBytes, static_cast<size_t>(n));
  }
  return static_cast<size_t>(std::clamp<uint64_t>(inputBytes / 8, kFloorSortBytes, kDefaultSortBytes));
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
// flush of a run is checked, and the merge gives exactly as many records as
// were added, so that a full disk or a run read back short fails the sort
// (with the reason in error()) instead of losing records unnoticed.
class RecordSet::Sorter {
 public:
  explicit Sorter(size_t budget) : budget_(budget) {}
  ~Sorter() {
    for (std::FILE* f : runs_) std::fclose(f);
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
    return Merge(give);
  }

  // Why the sort failed: "cannot write a temporary file in /tmp: No space
  // left on device".
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* what, int error) {
    error_ = std::string(what) + " a temporary file in " + dir_ + ": " + port::SystemMessage(error);
    return false;
  }

  // Writes the sorted items to a temporary file (removed when closed).
  bool Spill() {
    std::sort(items_.begin(), items_.end());
    if (dir_.empty()) dir_ = port::TemporaryDirectory();
    std::FILE* f = nullptr;
    if (const int rc = port::OpenTemporaryFile(dir_, &f); rc != 0) return Fail("cannot make", rc);
    runs_.push_back(f);
    errno = 0;
    // Each item and its bytes, gathered and written a megabyte at a time.
    std::vector<uint8_t> out;
    out.reserve(kSpillChunk + sizeof(Item) + 65536);
    auto write = [&] {
      const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
      out.clear();
      return ok;
    };
    for (const Item& it : items_) {
      const auto* head = reinterpret_cast<const uint8_t*>(&it);
      out.insert(out.end(), head, head + sizeof it);
      out.insert(out.end(), arena_.data() + it.at, arena_.data() + it.at + it.bytes);
      if (out.size() >= kSpillChunk && !write()) return Fail("cannot write", errno != 0 ? errno : EIO);
    }
    if (!write() || std::fflush(f) != 0 || std::ferror(f) != 0) return Fail("cannot write", errno != 0 ? errno : EIO);
    std::rewind(f);
    items_.clear();
    arena_.clear();
    return true;
  }

  struct Run {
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

  template <typename F>
  bool Merge(F&& give) {
    // The arena's memory goes to the runs' read buffers.
    std::vector<uint8_t>().swap(arena_);
    std::vector<Item>().swap(items_);
    const size_t perRun = std::clamp<size_t>(budget_ / runs_.size(), 4096, 1u << 20);
    std::vector<Run> runs(runs_.size());
    auto later = [&](size_t a, size_t b) { return runs[b].head < runs[a].head; };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
    uint64_t given = 0;
    errno = 0;
    auto next = [&](size_t i) {
      const int got = runs[i].Next();
      if (got > 0) heads.push(i);
      return got >= 0;
    };
    for (size_t i = 0; i < runs_.size(); ++i) {
      runs[i].f = runs_[i];
      runs[i].ahead = ReadAhead(perRun);
      if (!next(i)) return Fail("cannot read back", errno != 0 ? errno : EIO);
    }
    while (!heads.empty()) {
      const size_t i = heads.top();
      heads.pop();
      ++given;
      if (!give(runs[i].head, std::span<const uint8_t>(runs[i].bytes))) return true;
      if (!next(i)) return Fail("cannot read back", errno != 0 ? errno : EIO);
    }
    if (given != added_) return Fail("lost records in", EIO);
    return true;
  }

  size_t budget_;
  std::vector<Item> items_;
  std::vector<uint8_t> arena_;
  std::vector<std::FILE*> runs_;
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
  Sorter sorter(SortBudget(inputBytes_));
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
