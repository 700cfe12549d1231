// follow: the looks at a trace file and its generation files, and the
// command's loop.
#include "follow.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "pipeline.h"
#include "trace/format.h"
#include "trace/path.h"
#include "trace/reader.h"

namespace llc::tool {
namespace {

using trace::Record;

void Print(const Options& o, const Record& r, uint64_t micros, const std::string& file) {
  std::string out;
  AppendRecord(out, o, r, micros, file);
  std::fwrite(out.data(), 1, out.size(), stdout);  // checked at the look's flush
}

// What follow knows of a file between two looks.
struct Look {
  bool ok = false;
  // Not a trace file yet, but perhaps one being made: shorter than its
  // header (empty: new, or emptied by an older libllc's rotation), or with
  // a header of zeros (a new file of an older libllc, which wrote its first
  // record before its header).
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

double Since(const struct timespec& start) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

bool Follower::Poll(int* rc) {
  lookAgainAtOnce_ = false;
  InputFile in;
  std::string error;
  const std::vector<uint8_t> gen1 = LookAt(Gen(1)).head;
  if (betweenGenerationAndFile) betweenGenerationAndFile();
  const bool open = in.Open(file_, &error);
  if (!open && !primed_ && !o_.wait) {
    std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
    *rc = 1;
    return false;
  }
  const Look l = open ? LookAt(&in) : Look{};
  // A look is taken as one when generation 01 did not change around it: a
  // rotation in between has put the log the file held into 01, so the 01
  // seen before the file is not the newest log older than it.
  if (LookAt(Gen(1)).head != gen1) {
    if (!primed_ && o_.all) {
      // The first look, with --all: the records already there are those of
      // the file and of every generation newer than the 01 seen before. So
      // this is a log seen empty after that 01, which the next look catches
      // up from.
      primed_ = true;
      gen1Head_ = gen1;
      return true;
    }
    // Without --all, the first look again at once: what is new is what
    // comes after a look that holds, never the log the rotation moved.
    lookAgainAtOnce_ = !primed_;
    return true;
  }
  if (!open) {
    // Not there yet (--wait): everything written from now on is new, also
    // what reaches the generation files before the next look. Once
    // following, gone for a moment: look again.
    if (!primed_) {
      primed_ = true;
      gen1Head_ = gen1;
    }
    return true;
  }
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

// Prints the current file's records from pos_ to `end`, a part at a
// time, each part only when the file still starts with the log's first
// record after it was read (a rotation meanwhile would have put another
// log's bytes there). Returns the offset behind what was printed.
uint64_t Follower::PrintCurrent(InputFile* in, uint32_t end) {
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
bool Follower::PrintGeneration(unsigned k, const std::vector<uint8_t>& head, uint64_t pos) {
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
void Follower::CatchUp() {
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

bool Follower::Flushed(int* rc) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  *rc = 1;
  return false;
}

std::string Follower::Gen(unsigned k) const { return trace::GenerationPath(file_, o_.files[0].extPos, k); }


int Follow(const Options& o) {
  if (o.files.size() != 1 || o.files[0].path == "-") {
    std::fprintf(stderr, "llc-trace: follow takes exactly one file (not standard input)\n");
    return 2;
  }
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  Follower f(o);
  for (int quick = 0;;) {
    int rc = 0;
    if (!f.Poll(&rc)) return rc;
    if (o.forSeconds > 0 && Since(start) >= o.forSeconds) return 0;
    // A first look that a rotation overtook is taken again at once (up to a
    // hundred times in a row), so that following starts when asked.
    if (f.lookAgainAtOnce() && ++quick < 100) continue;
    quick = 0;
    struct timespec nap {0, 100 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

}  // namespace llc::tool
