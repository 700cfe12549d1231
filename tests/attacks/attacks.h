// Tests only: what the attack tests share. An attacker is another local user
// who can write a directory that the library is pointed at (a shared log or
// temporary directory) and plants links and FIFOs there; the victim is the
// process that uses the library, often a service or root, with files of its
// own elsewhere. Each test plants something, makes the library write or read
// there in a child process with a deadline (an open that blocks for ever must
// show up as a failure, not hang the run), and checks that the victim's files
// are byte for byte what they were.
//
// Where the cases live (each file of this directory is part of the one
// attack_test program):
//   links_test.cc      links and FIFOs at the files the library writes
//                      (trace file, PATH.rotating, lock files, bitmaps)
//   sealed_writer_test.cc  the same at sealed settings files (the plant is
//                      replaced by rename, its target untouched) and at
//                      deployment key files (refused)
//   reads_test.cc      FIFOs, devices and directories where settings and
//                      key files are read
//   full_disk_test.cc  tracing on a small full tmpfs, and llc-trace's
//                      temporary files and outputs on one
//   a handles_test.cc beside them takes closed and never-valid handles to
//   the event and thread calls (run under ASan in make test).
#ifndef LLC_TESTS_ATTACKS_ATTACKS_H_
#define LLC_TESTS_ATTACKS_ATTACKS_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace llc::attacks {

// The whole file as bytes; empty when it cannot be read.
std::string Contents(const std::string& path);
void Put(const std::string& path, const std::string& bytes, unsigned mode = 0644);
bool Exists(const std::string& path);  // lstat: a link counts as itself
// Seals `text` with the built-in key data into a container file at `path`;
// false when sealing fails.
bool PutSealed(const std::string& path, const std::string& text);

// Runs fn in a child process and gives its exit status (fn's result, 0 to
// 255), or -1 when the child did not end within `seconds` (it is killed) or
// ended by a signal.
int RunWithin(double seconds, const std::function<int()>& fn);

// A client of the trace log through the public interface: one record for
// the calling thread whose records all go to DIR/NAME at once (no ring).
class TraceClient {
 public:
  TraceClient(const std::string& dir, const char* name, unsigned generations, unsigned maxKiB);
  ~TraceClient();
  TraceClient(const TraceClient&) = delete;
  TraceClient& operator=(const TraceClient&) = delete;
  bool ok() const { return handle_ != nullptr; }
  void Text(unsigned id, const std::string& text) const;

 private:
  void* record_ = nullptr;
  void* handle_ = nullptr;
};

// The unprivileged user that plays the attacker when the tests run as root
// (nobody, 65534).
constexpr unsigned kAttackerId = 65534;
bool CanSwitchUser();  // running as root
// Runs fn as the attacker in a child process; true when it returned 0.
bool AsAttacker(const std::function<int()>& fn);

#define LLC_SKIP_UNLESS_ROOT()                                                                     \
  do {                                                                                             \
    if (!::llc::attacks::CanSwitchUser())                                                          \
      GTEST_SKIP() << "playing another local user needs root (setuid to " << ::llc::attacks::kAttackerId \
                   << ")";                                                                         \
  } while (0)

// One place where the library writes. `file` is the name, inside `dir`, at
// which the attacker plants; `write` makes the library write there and
// returns 0 when the call reported what it should (a refusal, or nothing for
// the trace calls, which report nothing), else a non-zero code.
struct Destination {
  std::string what;  // for messages
  std::string file;
  std::function<int(const std::string& dir)> write;
};

// Test names and messages show the destination by what it is.
inline void PrintTo(const Destination& d, std::ostream* os) { *os << d.what; }

// Who plants: the test itself (a link is refused whoever made it), or the
// attacker, a different user, in a directory of the attacker's.
enum class Planter { kSelf, kOtherUser };

// Plants in turn a link to a victim's file, a dangling link and a FIFO at
// dest.file, runs dest.write with a deadline of five seconds, and checks that
// it ended in time with 0, that the victim's file is as it was, and that
// nothing was created where the dangling link points.
void ExpectPlantsRefused(const Destination& dest, Planter planter = Planter::kSelf);

}  // namespace llc::attacks

#endif  // LLC_TESTS_ATTACKS_ATTACKS_H_
