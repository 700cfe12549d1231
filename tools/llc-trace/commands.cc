// show, follow, check and stats over the trace reader.
#include "commands.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <map>

#include "render.h"
#include "trace/format.h"
#include "trace/reader.h"

namespace llc::tool {
namespace {

using trace::Problem;
using trace::Record;
using trace::TraceReader;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The files to read: with --generations each path's generation files, the
// oldest (highest number) first, then the path itself.
std::vector<std::string> Expand(const Options& o) {
  std::vector<std::string> out;
  for (const TraceFile& f : o.files) {
    for (unsigned k = 999; o.generations && k >= 1; --k) {
      std::string g = trace::GenerationPath(f.path, f.extPos, k);
      if (Exists(g)) out.push_back(g);
    }
    out.push_back(f.path);
  }
  return out;
}

bool Matches(const Options& o, const Record& r, const std::string& line) {
  if (o.pid && r.processId != *o.pid) return false;
  if (o.tid && r.threadId != *o.tid) return false;
  if (o.kind && r.kind != *o.kind) return false;
  if (o.id && r.id != *o.id) return false;
  if (!o.grep.empty() && line.find(o.grep) == std::string::npos) return false;
  return true;
}

void Emit(const Options& o, const Record& r, const std::string& file) {
  std::string line = RenderLine(r);
  if (!Matches(o, r, line)) return;
  std::string out = o.json ? RenderJson(r, file) : line;
  std::fputs(out.c_str(), stdout);
  std::fputc('\n', stdout);
}

void Complain(const std::string& file, Problem p, uint64_t offset) {
  if (trace::IsNotTraceFile(p)) {
    std::fprintf(stderr, "llc-trace: %s: %s\n", file.c_str(), std::string(trace::ProblemText(p)).c_str());
  } else {
    std::fprintf(stderr, "llc-trace: %s: %s (offset %llu)\n", file.c_str(),
                 std::string(trace::ProblemText(p)).c_str(), static_cast<unsigned long long>(offset));
  }
}

// Reads a file; false (after saying why) when it cannot be read.
bool Load(const std::string& file, std::vector<uint8_t>* bytes) {
  std::string error;
  if (!trace::ReadWholeFile(file, bytes, &error)) {
    std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool Healthy(Problem p) { return p == Problem::kNone || p == Problem::kEmptyFile; }

}  // namespace

int Show(const Options& o) {
  int rc = 0;
  for (const std::string& file : Expand(o)) {
    std::vector<uint8_t> bytes;
    if (!Load(file, &bytes)) {
      rc = 1;
      continue;
    }
    TraceReader reader(bytes);
    Record r;
    while (reader.Next(&r)) Emit(o, r, file);
    if (!Healthy(reader.problem())) {
      Complain(file, reader.problem(), reader.problemOffset());
      rc = 1;
    }
  }
  std::fflush(stdout);
  return rc;
}

int Check(const Options& o) {
  int rc = 0;
  for (const std::string& file : Expand(o)) {
    std::vector<uint8_t> bytes;
    if (!Load(file, &bytes)) {
      rc = 1;
      continue;
    }
    TraceReader reader(bytes);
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
    if (!Healthy(p)) {
      if (trace::IsNotTraceFile(p)) {
        faults.push_back(std::string(trace::ProblemText(p)));
      } else {
        std::snprintf(buf, sizeof buf, "%s (offset %llu)", std::string(trace::ProblemText(p)).c_str(),
                      static_cast<unsigned long long>(reader.problemOffset()));
        faults.push_back(buf);
      }
    } else if (bytes.size() >= 8 && llc::LoadLE32(bytes.data() + 4) != 0) {
      faults.push_back("file header: reserved word is not 0");
    }
    if (faults.empty()) {
      std::printf("%s: ok: %zu records, end offset %u, file size %zu%s\n", file.c_str(), count,
                  reader.endOffset(), bytes.size(), cut ? "; the last record is cut to fit the file" : "");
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
  int rc = 0;
  std::map<unsigned, size_t> perKind, perPid;
  std::map<std::pair<unsigned, unsigned>, size_t> perThread;
  size_t total = 0;
  uint64_t first = UINT64_MAX, last = 0;
  for (const std::string& file : Expand(o)) {
    std::vector<uint8_t> bytes;
    if (!Load(file, &bytes)) {
      rc = 1;
      continue;
    }
    TraceReader reader(bytes);
    Record r;
    while (reader.Next(&r)) {
      if (!Matches(o, r, o.grep.empty() ? std::string() : RenderLine(r))) continue;
      ++total;
      ++perKind[r.kind];
      ++perPid[r.processId];
      ++perThread[{r.processId, r.threadId}];
      uint64_t t = static_cast<uint64_t>(r.seconds) * 1000 + r.milliseconds;
      if (t < first) first = t;
      if (t > last) last = t;
    }
    if (!Healthy(reader.problem())) {
      Complain(file, reader.problem(), reader.problemOffset());
      rc = 1;
    }
  }
  std::printf("records: %zu\n", total);
  if (total != 0) {
    std::printf("first: %s\n", LocalTime(static_cast<uint32_t>(first / 1000), first % 1000).c_str());
    std::printf("last:  %s\n", LocalTime(static_cast<uint32_t>(last / 1000), last % 1000).c_str());
  }
  std::printf("per kind:\n");
  for (auto [k, n] : perKind) std::printf("  %-6s %zu\n", KindName(static_cast<uint8_t>(k)), n);
  std::printf("per process:\n");
  for (auto [p, n] : perPid) std::printf("  pid %u: %zu\n", p, n);
  std::printf("per thread:\n");
  for (auto [pt, n] : perThread) std::printf("  pid %u tid %u: %zu\n", pt.first, pt.second, n);
  std::fflush(stdout);
  return rc;
}

int Follow(const Options& o) {
  if (o.files.size() != 1) {
    std::fprintf(stderr, "llc-trace: follow takes exactly one file\n");
    return 2;
  }
  const std::string& file = o.files[0].path;
  const std::string generation1 = trace::GenerationPath(file, o.files[0].extPos, 1);
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool primed = false;
  uint64_t pos = trace::kFileHeaderBytes;  // next offset to print from
  std::vector<uint8_t> firstHeader;        // the record at offset 12, to see rotations
  for (;;) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (trace::ReadWholeFile(file, &bytes, &error)) {
      TraceReader reader(bytes);
      std::vector<uint8_t> head;
      if (bytes.size() >= trace::kFileHeaderBytes + trace::kRecordHeaderBytes) {
        head.assign(bytes.begin() + trace::kFileHeaderBytes,
                    bytes.begin() + trace::kFileHeaderBytes + trace::kRecordHeaderBytes);
      }
      const uint32_t end = reader.endOffset() == 0 ? trace::kFileHeaderBytes : reader.endOffset();
      if (!primed) {
        primed = true;
        if (!o.all) {
          Record skip;
          while (reader.Next(&skip)) pos = skip.offset + skip.length;
          reader = TraceReader(bytes);
        }
      } else if (end < pos || (!firstHeader.empty() && head != firstHeader)) {
        // The file was rotated: the rest of the old log is in generation 01.
        std::vector<uint8_t> old;
        std::string ignored;
        if (trace::ReadWholeFile(generation1, &old, &ignored)) {
          TraceReader g(old);
          Record r;
          while (g.Next(&r)) {
            if (r.offset >= pos) Emit(o, r, generation1);
          }
        }
        pos = trace::kFileHeaderBytes;
      }
      firstHeader = head;
      // Advance only past records actually read, so that a file caught in
      // the middle of a write is read again at the next poll.
      Record r;
      uint64_t next = pos;
      while (reader.Next(&r)) {
        if (r.offset >= pos) {
          Emit(o, r, file);
          next = r.offset + r.length;
        }
      }
      pos = next;
      // Output that cannot be written ends the follow (main reports it).
      if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return 1;
      if (trace::IsNotTraceFile(reader.problem())) {
        Complain(file, reader.problem(), 0);
        return 1;
      }
    } else if (!primed) {
      // A file that cannot be read at the start is missing, as for the other
      // commands; one that cannot be read for a moment later on is read again
      // at the next poll.
      std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
      return 1;
    }
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double elapsed = static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    if (o.forSeconds > 0 && elapsed >= o.forSeconds) return 0;
    struct timespec nap {0, 100 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

}  // namespace llc::tool
