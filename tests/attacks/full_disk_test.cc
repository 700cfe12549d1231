// Full disks. Tracing: a small tmpfs (mounted in a mount namespace of the
// test's own, so nothing of it shows outside) is filled up while a client
// traces, then space comes back and it traces on. Every file checks with
// llc-trace, and every record that made it to disk reads back, in order:
// nothing written before the disk filled is lost, and nothing written after
// it was freed is hidden behind a gap. Reading: llc-trace's sort, its copy
// of standard input and its outputs on a small tmpfs (in a user and mount
// namespace of the test's own) fail with the reason and exit status 1,
// never with a cut listing that passes for a whole one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/attacks/attacks.h"
#include "tests/support/emulator.h"
#include "trace/reader.h"
#include "trace/test_records.h"

namespace llc::attacks {
namespace {

std::string TextOf(unsigned id) {
  char head[32];
  std::snprintf(head, sizeof head, "record %05u ", id);
  return head + std::string(180, static_cast<char>('a' + id % 26));
}

// Fills the file system at `path` up to its last byte; the file is what
// gives the space back.
void Fill(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<char> chunk(65536, 'f');
  for (size_t n = chunk.size(); n > 0; n /= 2) {
    while (write(fd, chunk.data(), n) == static_cast<ssize_t>(n)) {
    }
  }
  close(fd);
}

TEST(FullDisk, TracingLosesNothingThatReachedTheDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of our own here";
  }
  llc::testing::ScopedTempDir scratch("llc_full");
  const std::string mnt = scratch.File("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k"), 0);
  const unsigned kGenerations = 8;
  // Every file of the log, oldest first (the highest generation down to 01,
  // then the trace file), checked by llc-trace; the ids of their records in
  // that order.
  auto collect = [&](std::vector<unsigned>* ids) {
    std::vector<std::string> files;
    for (unsigned g = kGenerations; g >= 1; --g) {
      char name[32];
      std::snprintf(name, sizeof name, "/full%02u.trc", g);
      if (Exists(mnt + name)) files.push_back(mnt + name);
    }
    files.push_back(mnt + "/full.trc");
    std::string command = llc::testing::EmulatorPrefix() + LLC_TRACE_TOOL " check";
    for (const auto& f : files) command += " '" + f + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& f : files) {
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(trace::ReadWholeFile(f, &bytes, &error)) << error;
      trace::TraceReader reader(bytes);
      trace::Record r;
      while (reader.Next(&r)) {
        const std::string want = TextOf(r.id);
        EXPECT_EQ(r.Text().substr(0, want.size()), want) << f << " record " << r.id;
        ids->push_back(r.id);
      }
      EXPECT_EQ(reader.problem(), trace::Problem::kNone) << f << ": " << trace::ProblemText(reader.problem());
    }
    for (size_t i = 1; i < ids->size(); ++i) EXPECT_LT((*ids)[i - 1], (*ids)[i]) << "records out of order or twice";
    EXPECT_FALSE(Exists(mnt + "/full.trc.rotating"));
  };
  auto expectAll = [](const std::vector<unsigned>& ids, unsigned first, unsigned last, const char* when) {
    const std::set<unsigned> got(ids.begin(), ids.end());
    for (unsigned id = first; id <= last; ++id) EXPECT_TRUE(got.count(id)) << "record " << id << " " << when;
  };
  {
    // 16 KiB files of 70 records of 233 bytes. After 135 records the trace
    // file holds 65 (15,157 bytes): its last page still takes a few records
    // once the disk is full, then the next one needs a rotation, whose copy
    // finds no room.
    TraceClient client(mnt, "full.trc", kGenerations, 16);
    ASSERT_TRUE(client.ok());
    for (unsigned id = 1; id <= 135; ++id) client.Text(id, TextOf(id));
    Fill(mnt + "/filler");
    for (unsigned id = 136; id <= 300; ++id) client.Text(id, TextOf(id));
    std::vector<unsigned> ids;
    collect(&ids);
    expectAll(ids, 1, 135, "from before the disk filled");
    EXPECT_LT(ids.size(), 160u) << "the disk was not full";
    ASSERT_EQ(unlink((mnt + "/filler").c_str()), 0);
    for (unsigned id = 301; id <= 400; ++id) client.Text(id, TextOf(id));
  }
  std::vector<unsigned> ids;
  collect(&ids);
  expectAll(ids, 1, 135, "from before the disk filled");
  expectAll(ids, 301, 400, "from after space came back");
  umount2(mnt.c_str(), MNT_DETACH);
}

// Runs each shell command of `commands` in one child process that has a user
// and mount namespace of its own (as root, a mount namespace will do) with a
// tmpfs of `size` at `mnt`. The commands' exit statuses; none, with the
// reason in *skip, when such namespaces are not allowed here.
std::vector<int> WithSmallTmpfs(const std::string& mnt, const char* size, const std::vector<std::string>& commands,
                                std::string* skip) {
  int report[2];
  if (pipe(report) != 0) return {};
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const int child = RunWithin(120, [&] {
    close(report[0]);
    auto say = [&](const std::string& line) { return write(report[1], line.data(), line.size()) == ssize_t(line.size()); };
    auto put = [](const char* file, const std::string& text) {
      const int fd = open(file, O_WRONLY);
      const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    // The test's own user is root in the new user namespace, which may mount.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        say(std::string("skip cannot map the user into its namespace: ") + std::strerror(errno) + "\n");
        return 0;
      }
    } else {
      const int error = errno;
      if (uid != 0 || unshare(CLONE_NEWNS) != 0) {
        say(std::string("skip no user and mount namespace of our own here: ") + std::strerror(error) + "\n");
        return 0;
      }
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mnt.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      say(std::string("skip cannot mount a tmpfs in our own namespace: ") + std::strerror(errno) + "\n");
      return 0;
    }
    for (const std::string& c : commands) {
      const int st = std::system(c.c_str());
      say("rc " + std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st)) + "\n");
    }
    return 0;
  });
  close(report[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(report[0]);
  if (child != 0) ADD_FAILURE() << "the child with the tmpfs failed or ran past two minutes";
  std::vector<int> statuses;
  std::istringstream lines(text);
  for (std::string word; lines >> word;) {
    if (word == "skip") {
      std::getline(lines, *skip);
      return {};
    }
    int rc = -1;
    lines >> rc;
    statuses.push_back(rc);
  }
  return statuses;
}

// A trace file of 3,000 records of two processes, out of time order, about
// 330 KB: five times what the small tmpfs below holds.
std::vector<uint8_t> LargeSet() {
  std::vector<std::vector<uint8_t>> records;
  for (uint16_t i = 0; i < 3000; ++i) {
    trace::testing::RecordSpec s;
    s.kind = 3;
    s.sequence = i;
    s.pid = 10 + i % 2;
    s.tid = 20 + i % 3;
    s.seconds = 1700000000 + (i * 7919u) % 3000u / 10u;
    s.milliseconds = static_cast<uint16_t>((i * 7919u) % 1000u);
    s.micros = s.milliseconds * 1000u;
    const std::string text = "record " + std::to_string(i) + " of the large set, with some words to fill it";
    s.data.assign(text.begin(), text.end());
    records.push_back(trace::testing::MakeRecord(s));
  }
  return trace::testing::MakeFile(records);
}

// llc-trace where the temporary files of its sort, its copy of standard
// input or its output go to a full disk: exit status 1, the reason on
// stderr, and no output that looks whole (no listing, no counts, no end of
// the JSON). Where there is room, the sort set aside in temporary files
// there gives the same lines as the sort in memory.
TEST(FullDisk, TraceToolFailsClearlyWhenItsFilesDoNotFit) {
  llc::testing::ScopedTempDir scratch("llc_full_tool");
  const std::string mnt = scratch.File("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
  const std::string input = scratch.File("large.trc");
  const std::vector<uint8_t> bytes = LargeSet();
  Put(input, std::string(bytes.begin(), bytes.end()));
  const std::string tool = llc::testing::EmulatorPrefix() + LLC_TRACE_TOOL;
  // The whole sort in memory, outside the namespace: what the others must give.
  const std::string whole = scratch.File("whole.out");
  ASSERT_EQ(std::system((tool + " show --sort " + input + " >" + whole).c_str()), 0);
  ASSERT_GT(Contents(whole).size(), 100000u);
  const std::string spill = "TMPDIR=" + mnt + " LLC_TRACE_SORT_MEMORY=16384 ";
  // Runs of 16 KiB merged three at a time: three runs fit the small disk,
  // the run they are merged into does not.
  const std::string merges = spill + "LLC_TRACE_SORT_FANIN=3 ";
  const std::string noRoom = "cannot write a temporary file in " + mnt + ": No space left on device";
  struct Case {
    const char* what;
    std::string command;  // its messages go to caseN.err
    std::string message;  // expected on stderr
    std::string out;      // where its standard output goes ("": caseN.out, which must stay empty)
    std::string gone = "";  // an output file that must not be left behind ("": none)
  };
  const std::vector<Case> cases = {
      {"show --sort", spill + tool + " show --sort " + input, "cannot sort the records: " + noRoom, ""},
      {"show --unique --json", spill + tool + " show --unique --json " + input, "cannot sort the records: " + noRoom, ""},
      {"show --sort merging runs into runs", merges + tool + " show --sort " + input,
       "cannot sort the records: " + noRoom, ""},
      {"stats", spill + tool + " stats " + input, "cannot sort the records: " + noRoom, ""},
      {"export", spill + tool + " export " + input, "cannot sort the records: " + noRoom, ""},
      {"export --format jsonl", spill + tool + " export --format jsonl " + input, "cannot sort the records: " + noRoom,
       ""},
      {"show of standard input", "TMPDIR=" + mnt + " " + tool + " show - <" + input,
       "cannot keep a copy of standard input: " + noRoom, ""},
      {"show to the full disk", tool + " show " + input, "cannot write to standard output", mnt + "/show.out"},
      {"export -o on the full disk", tool + " export -o " + mnt + "/export.json " + input,
       "cannot write " + mnt + "/export.json", mnt + "/stdout", mnt + "/export.json"},
      {"export -o with the sort's files on the full disk",
       spill + tool + " export -o " + scratch.File("sorted.json") + " " + input, "cannot sort the records: " + noRoom,
       "", scratch.File("sorted.json")},
      {"timeline -o on the full disk", tool + " timeline -o " + mnt + "/timeline.svg " + input,
       "cannot write " + mnt + "/timeline.svg", mnt + "/stdout", mnt + "/timeline.svg"},
  };
  std::vector<std::string> commands;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string out = scratch.File("case" + std::to_string(i));
    std::string c = cases[i].command + " >" + (cases[i].out.empty() ? out + ".out" : cases[i].out) + " 2>" + out +
                    ".err";
    // Neither the file nor a temporary beside it may remain; seen here, as
    // the small disk goes with the child.
    if (!cases[i].gone.empty()) {
      const std::string& g = cases[i].gone;
      c += "; s=$?; for f in " + g + " " + g + ".*; do [ ! -e \"$f\" ] || echo \"left behind: $f\" >>" + out +
           ".err; done; exit $s";
    }
    commands.push_back(c);
  }
  std::string skip;
  const std::vector<int> statuses = WithSmallTmpfs(mnt, "64k", commands, &skip);
  if (statuses.empty() && !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_EQ(statuses.size(), cases.size()) << "the child did not run every command";
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string out = scratch.File("case" + std::to_string(i));
    EXPECT_EQ(statuses[i], 1) << cases[i].what;
    const std::string err = Contents(out + ".err");
    EXPECT_NE(err.find(cases[i].message), std::string::npos) << cases[i].what << ": " << err;
    if (!cases[i].gone.empty()) {
      EXPECT_EQ(err.find("left behind"), std::string::npos) << cases[i].what << ": " << err;
    }
    if (cases[i].out.empty()) {
      EXPECT_EQ(Contents(out + ".out").size(), 0u) << cases[i].what << " printed a listing";
    }
  }
  // With room for them, the runs set aside there (and the runs they are
  // merged into) give what the sort in memory gave.
  const std::string roomy = scratch.File("roomy");
  const std::vector<int> fits =
      WithSmallTmpfs(mnt, "4m",
                     {spill + tool + " show --sort " + input + " >" + roomy + "1.out 2>" + roomy + "1.err",
                      merges + tool + " show --sort " + input + " >" + roomy + "2.out 2>" + roomy + "2.err"},
                     &skip);
  ASSERT_EQ(fits.size(), 2u) << skip;
  for (const char* n : {"1", "2"}) {
    EXPECT_EQ(fits[n[0] - '1'], 0) << Contents(roomy + n + ".err");
    EXPECT_TRUE(Contents(roomy + n + ".out") == Contents(whole)) << "run " << n << " differs from the sort in memory";
  }
}

}  // namespace
}  // namespace llc::attacks
