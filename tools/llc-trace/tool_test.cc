// llc-trace on hand-made files (and on files of the library's writer where
// their names matter): what it prints for good files, and one clear message
// with a non-zero exit for each kind of bad input. On Windows the tool runs
// as a child process with its output in files (it writes text with CR LF
// line ends, which reading the files as text undoes).
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "tests/win32/child_process.h"
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "llc/error.h"
#include "llc/thrdstat.h"
#include "llc/trace.h"
#include "port/port.h"
#include "trace/reader.h"
#include "trace/record_builder.h"
#include "trace/test_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/emulator.h"

namespace {

using llc::StoreLE16;
using llc::StoreLE32;
using llc::trace::testing::MakeFile;
using llc::trace::testing::MakeRecord;
using llc::trace::testing::PointData;
using llc::trace::testing::RecordSpec;

#if defined(_WIN32)
// The build puts llc-trace.exe next to this program.
std::string ToolPath() { return llc::testing::SiblingProgram("llc-trace.exe"); }
#else
std::string ToolPath() { return LLC_TRACE_TOOL; }
#endif

struct ToolRun {
  int status;
  std::string out, err;
};

class LlcTraceTool : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ToolRun Tool(const std::string& args) {
    const std::string out = dir_.File("out"), err = dir_.File("err");
#if defined(_WIN32)
    llc::testing::ChildProcess child;
    EXPECT_TRUE(child.Start(ToolPath() + " " + args, out, err)) << args;
    const int status = child.Wait();
#else
    std::string cmd = llc::testing::EmulatorPrefix() + ToolPath() + " " + args + " >" + out + " 2>" + err;
    int st = std::system(cmd.c_str());
    const int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
#endif
    return ToolRun{status, Slurp(out), Slurp(err)};
  }
  static size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

  llc::testing::ScopedTempDir dir_{"llc_trace_tool"};
};

std::vector<uint8_t> GoodFile(uint32_t pid = 100) {
  return MakeFile({MakeRecord(RecordSpec{.kind = 1, .category = 0, .id = 5, .pid = pid, .tid = 7, .data = PointData(1, 2)}),
                   MakeRecord(RecordSpec{.kind = 1, .category = 1, .id = 6, .sequence = 1, .pid = pid, .tid = 8,
                                         .data = PointData(3, 4, {'h', 'i'})}),
                   MakeRecord(RecordSpec{.kind = 3, .category = 16, .id = 9, .sequence = 2, .pid = pid, .tid = 7,
                                         .data = {'t', 'e', 'x', 't'}})});
}

// A number field of a JSON line ("ts_us":123), or -1.
long long Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::strtoll(line.c_str() + at + key.size(), nullptr, 10);
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Writes a set of trace files with the library: the demo client run twice
// (two processes of four threads each, rings written at release, an error),
// then this process with two threads whose records go to the file at once
// and again from their history (so each is there twice), an error each
// (which writes the history early), into 8 KiB files with nine generations
// (so the file rotates several times). Returns the trace file's path.
std::string WriteLibrarySet(const llc::testing::ScopedTempDir& dir) {
#if defined(LLC_DEMO)
  for (int i = 0; i < 2; ++i) {
#if defined(_WIN32)
    llc::testing::ChildProcess demo;
    EXPECT_TRUE(demo.Start(llc::testing::SiblingProgram("llc_demo.exe") + " " + dir.path(), dir.File("demo.out"),
                           dir.File("demo.err")));
    EXPECT_EQ(demo.Wait(), 0);
#else
    EXPECT_EQ(std::system((llc::testing::EmulatorPrefix() + LLC_DEMO + " " + dir.path() + " >/dev/null").c_str()), 0);
#endif
  }
#endif
  LLCTrace_SetIniInfo(nullptr, 1, 0, dir.c_str(), "demo.trc", 9, 8 /* KiB */, 0x1F, 10, 0 /* direct */, 16);
  EXPECT_EQ(LLCThrdStat_CreateCtrl(4), 0u);
  auto work = [](uint32_t base) {
    ThrdStatus* record = nullptr;
    ThrdStatHandle h = nullptr;
    LLCErrorDetail d;
    if (LLCThrdStat_GetThrdStatus(0, 0, LLC_THRDSTAT_CREATE, &record, &h, &d) != 0) return;
    for (uint32_t i = 0; i < 150; ++i) {
      LLCTrace_Point(h, 1, 0, base, i);
      if (i == 100) LLCError_SetErrorInfo(h, LLC_ERROR_STORE | LLC_ERROR_TRACE, 0x03040001u, 77, 1, 2, 3, 0, 0, 0, 0);
    }
    LLCTrace_Text(h, 2, 0, 16, "done");
    LLCThrdStat_FreeThrdStatus(record, 0);
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  LLCThrdStat_FreeCtrl();
  return dir.File("demo.trc");
}

// Records of a process whose counter runs at a known offset from the system
// clock: the fitted times must come back to the microsecond, in time order,
// and records with equal times in their sequence order.
TEST_F(LlcTraceTool, SortFitsMicrosecondsAndKeepsSequenceOrder) {
  std::mt19937 random(7);
  constexpr uint64_t kStart = 1700000000000000ull;  // us since 1970
  constexpr uint32_t kOffset = 123456;              // counter phase against the clock, us
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint64_t> truth;
  for (uint16_t seq = 0; seq < 400; ++seq) {
    // Two threads; a record's true time anywhere in three seconds, and the
    // pairs 2k, 2k+1 at the same microsecond.
    const uint64_t t = seq % 2 ? truth.back() : kStart + random() % 3000000;
    truth.push_back(t);
    const uint32_t micros = static_cast<uint32_t>((t + 1000000 - kOffset) % 1000000);
    records.push_back(MakeRecord(RecordSpec{.kind = 1, .sequence = seq, .milliseconds = static_cast<uint16_t>(t / 1000 % 1000),
                                            .micros = micros, .pid = 5, .tid = 10u + seq % 2,
                                            .seconds = static_cast<uint32_t>(t / 1000000), .data = PointData(seq, 0)}));
  }
  // Shuffled over two files, as rings and direct writes leave them.
  std::shuffle(records.begin(), records.end(), random);
  std::string f1 = Write("a.bin", MakeFile({records.begin(), records.begin() + 200}));
  std::string f2 = Write("b.bin", MakeFile({records.begin() + 200, records.end()}));
  ToolRun r = Tool("show --sort --json " + f1 + " " + f2);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 400u);
  long long previous = 0, previousSeq = -1;
  for (const std::string& line : lines) {
    const long long ts = Field(line, "ts_us"), seq = Field(line, "a");
    ASSERT_GE(ts, previous) << line;
    if (ts == previous) {
      EXPECT_GT(seq, previousSeq) << line;
    }
    EXPECT_NEAR(static_cast<double>(ts), static_cast<double>(truth[static_cast<size_t>(seq)]), 3.0) << line;
    previous = ts;
    previousSeq = seq;
  }
  // The same order when the sort has to set runs aside in temporary files.
  setenv("LLC_TRACE_SORT_MEMORY", "2048", 1);
  ToolRun small = Tool("show --sort --json " + f1 + " " + f2);
  unsetenv("LLC_TRACE_SORT_MEMORY");
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(small.out, r.out);
}

#if !defined(_WIN32)
// Lowers the soft limit of open descriptors of this process (and so of the
// tools it starts) for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t n) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit l = saved_;
    l.rlim_cur = std::min(n, saved_.rlim_max);
    setrlimit(RLIMIT_NOFILE, &l);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_ {};
};
#endif

// A sort of about sixty runs, merged four at a time (runs of runs of runs,
// so most records are merged three times), gives the same bytes as the
// sort in memory and as one merge of all the runs, for --sort and --unique:
// ties of key (the order of the input decides) and copies (dropped once)
// across runs included. Under a limit of 32 descriptors that one merge of
// all runs cannot be made, and fails clearly; the merges of four fit.
TEST_F(LlcTraceTool, SortMergesManyRunsAFewAtATime) {
  std::mt19937 random(11);
  constexpr uint64_t kStart = 1700000000000000ull;  // us since 1970
  std::vector<std::vector<uint8_t>> records;
  size_t copies = 0;
  for (uint16_t seq = 0; records.size() < 1200; ++seq) {
    const uint64_t t = kStart + random() % 4000000;
    RecordSpec s{.kind = 1, .sequence = seq, .milliseconds = static_cast<uint16_t>(t / 1000 % 1000),
                 .micros = static_cast<uint32_t>(t % 1000000), .pid = 5u + seq % 2, .tid = 10u + seq % 3,
                 .seconds = static_cast<uint32_t>(t / 1000000), .data = PointData(seq, 0)};
    records.push_back(MakeRecord(s));
    if (seq % 7 == 0) {
      records.push_back(records.back());  // a copy
      ++copies;
    }
    if (seq % 5 == 0) {
      s.data = PointData(seq, 1);  // the same key, other bytes: a tie
      records.push_back(MakeRecord(s));
    }
  }
  std::shuffle(records.begin(), records.end(), random);
  const std::string f1 = Write("a.bin", MakeFile({records.begin(), records.begin() + 700}));
  const std::string f2 = Write("b.bin", MakeFile({records.begin() + 700, records.end()}));
  for (const char* mode : {"--sort", "--unique"}) {
    SCOPED_TRACE(mode);
    const std::string args = std::string("show ") + mode + " --json " + f1 + " " + f2;
    const ToolRun memory = Tool(args);
    ASSERT_EQ(memory.status, 0) << memory.err;
    EXPECT_EQ(Lines(memory.out), std::string(mode) == "--sort" ? records.size() : records.size() - copies);
    setenv("LLC_TRACE_SORT_MEMORY", "2048", 1);  // about 20 records a run
    const ToolRun onePass = Tool(args);
    EXPECT_EQ(onePass.status, 0) << onePass.err;
    EXPECT_TRUE(onePass.out == memory.out) << "one merge differs from the sort in memory";
    setenv("LLC_TRACE_SORT_FANIN", "4", 1);
    ToolRun passes;
    {
#if !defined(_WIN32)
      const DescriptorLimit limit(32);
#endif
      passes = Tool(args);
    }
    EXPECT_EQ(passes.status, 0) << passes.err;
    EXPECT_TRUE(passes.out == memory.out) << "merges of four differ from the sort in memory";
    unsetenv("LLC_TRACE_SORT_FANIN");
#if !defined(_WIN32)
    ToolRun tooMany;
    {
      const DescriptorLimit limit(32);
      tooMany = Tool(args);
    }
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_NE(tooMany.err.find("llc-trace: cannot sort the records: cannot make a temporary file in "),
              std::string::npos)
        << tooMany.err;
    EXPECT_NE(tooMany.err.find("Too many open files"), std::string::npos) << tooMany.err;
    EXPECT_EQ(tooMany.out, "");
#endif
    unsetenv("LLC_TRACE_SORT_MEMORY");
  }
}

// Files written by the library: several processes and threads, rotated
// generations, records written directly and again from the history, errors.
TEST_F(LlcTraceTool, LibraryWrittenSetInTimeOrderOnce) {
  const std::string f = WriteLibrarySet(dir_);
  ToolRun all = Tool("show --generations --json " + f);
  ASSERT_EQ(all.status, 0) << all.err;
  // Distinct records by their origin and stamp, counted here.
  std::set<std::vector<long long>> distinct;
  std::set<long long> pids;
  for (const std::string& line : SplitLines(all.out)) {
    std::vector<long long> key;
    for (const char* name : {"pid", "tid", "sequence", "seconds", "milliseconds", "microseconds", "kind", "id", "length"})
      key.push_back(Field(line, name));
    distinct.insert(key);
    pids.insert(Field(line, "pid"));
    EXPECT_EQ(Field(line, "ts_us") / 1000, Field(line, "seconds") * 1000 + Field(line, "milliseconds")) << line;
  }
#if defined(LLC_DEMO)
  EXPECT_EQ(pids.size(), 3u);
#endif
  const size_t total = Lines(all.out);
  ASSERT_GT(total, distinct.size());  // the direct records are there twice

  ToolRun unique = Tool("show --generations --unique --json " + f);
  ASSERT_EQ(unique.status, 0) << unique.err;
  EXPECT_EQ(Lines(unique.out), distinct.size());
  long long previous = 0;
  for (const std::string& line : SplitLines(unique.out)) {
    EXPECT_GE(Field(line, "ts_us"), previous) << line;
    previous = Field(line, "ts_us");
  }
  ToolRun sorted = Tool("show --generations --sort " + f);
  EXPECT_EQ(Lines(sorted.out), total);
  // Alike when the sort merges runs from temporary files (copies in different runs).
  setenv("LLC_TRACE_SORT_MEMORY", "2048", 1);
  ToolRun merged = Tool("show --generations --unique --json " + f);
  unsetenv("LLC_TRACE_SORT_MEMORY");
  EXPECT_EQ(merged.out, unique.out);

  ToolRun stats = Tool("stats --generations " + f);
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_NE(stats.out.find("records: " + std::to_string(distinct.size()) + " distinct, " +
                           std::to_string(total - distinct.size()) + " copies dropped"),
            std::string::npos)
      << stats.out;

  // Error records name their code, in text and JSON.
  ToolRun errors = Tool("show --generations --unique --kind error " + f);
  EXPECT_GE(Lines(errors.out), 2u);
  EXPECT_NE(errors.out.find("code=0x03040001"), std::string::npos) << errors.out;
  EXPECT_NE(errors.out.find("(LLC_E_INVALID: invalid argument"), std::string::npos) << errors.out;
  errors = Tool("show --generations --unique --json --kind error " + f);
  EXPECT_NE(errors.out.find("\"code_name\":\"LLC_E_INVALID\""), std::string::npos) << errors.out;
}

TEST_F(LlcTraceTool, FiltersCombine) {
  constexpr uint32_t kSecond = 1700000400;  // 2023-11-14T22:20:00Z; record i a minute after record i-1
  std::vector<std::vector<uint8_t>> records;
  for (uint16_t i = 0; i < 12; ++i) {
    records.push_back(MakeRecord(RecordSpec{.kind = static_cast<uint8_t>(i % 3 == 0 ? 3 : 1),
                                            .category = static_cast<uint8_t>(i % 3 == 0 ? 16 : 0), .id = i,
                                            .sequence = i, .statusId = static_cast<uint16_t>(i % 2 ? 7 : 8),
                                            .pid = 100u + i % 2, .tid = 200u + i % 4, .seconds = kSecond + i * 60u,
                                            .data = i % 3 == 0 ? std::vector<uint8_t>{'m', 's', 'g'} : PointData(i, 0)}));
  }
  std::string f = Write("f.bin", MakeFile(records));
  struct Case {
    std::string args;
    size_t lines;
  };
  const Case cases[] = {
      {"--status 7", 6},
      {"--category 16", 4},
      {"--category 16 --status 8", 2},
      {"--pid 101 --tid 201", 3},
      {"--utc --since 2023-11-14T22:25:00Z", 7},
      {"--since 2023-11-14T22:25:00Z --until 2023-11-14T22:27:00.9Z", 3},
      {"--since 2023-11-14T23:25:00+01:00 --until 2023-11-14T23:27:00,9+0100", 3},
      {"--utc --since \"2023-11-14 22:30\"", 2},
      {"--utc --since 2023-11-15", 0},
      {"--since -1h", 0},  // relative to now: these records are years old
      {"--until -1h --kind text", 4},
      {"--utc --since 00:00", 0},  // a time of day is today's
      {"--utc --until 23:59:59", 12},
      {"--since 2023-11-14T22:25:00Z --kind point --status 7", 3},
      {"--grep msg --until 2023-11-14T22:30:00Z", 4},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool("show " + c.args + " " + f);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(Lines(r.out), c.lines) << c.args << ": " << r.out;
  }
  for (const char* bad : {"yesterday", "2023-13-01", "25:00", "-5parsecs", "2023-11-14T22:25:00+1"})
    EXPECT_EQ(Tool(std::string("show --since ") + bad + " " + f).status, 2) << bad;
  // One record in a second bounds its millisecond only: the middle of it.
  ToolRun r = Tool("show --utc " + f);
  EXPECT_NE(r.out.find("2023-11-14T22:20:00.000500Z us=000000"), std::string::npos) << r.out;
}

// Text inside a record must not drive a terminal: C0, DEL, C1 bytes and
// the UTF-8 forms of the C1 characters come out as \xNN.
TEST_F(LlcTraceTool, ControlBytesAreEscaped) {
  const std::vector<uint8_t> text = {'a', 0x1B, '[', '2', 'J', 0x9B, '3', 'm', 0xC2, 0x9B, 0x7F, 0xC3, 0xA9, 'z'};
  std::string f = Write("esc.bin", MakeFile({MakeRecord(RecordSpec{.kind = 3, .category = 16, .data = text})}));
  ToolRun r = Tool("show " + f);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"a\\x1B[2J\\x9B3m\\xC2\\x9B\\x7F\xC3\xA9z\""), std::string::npos) << r.out;
  for (unsigned char c : r.out) {
    EXPECT_FALSE(c < 0x20 && c != '\n') << static_cast<int>(c);
    EXPECT_FALSE(c >= 0x7F && c <= 0x9F) << static_cast<int>(c);
  }
}

// Inputs that are not regular files are refused at once, without blocking
// (a FIFO with no writer) or reading without end (a device); "-" is
// standard input; messages give the system's reason.
TEST_F(LlcTraceTool, HostileInputsAndStandardInput) {
#if defined(_WIN32)
  GTEST_SKIP() << "FIFOs, devices and shell redirection are POSIX";
#else
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.path()}) {
    for (const char* cmd : {"show", "check", "stats", "show --sort", "export", "follow --for 2"}) {
      const auto start = std::chrono::steady_clock::now();
      ToolRun r = Tool(std::string(cmd) + " " + path);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << cmd << " " << path;
      EXPECT_EQ(r.status, 1) << cmd << " " << path;
      EXPECT_NE(r.err.find(path + ": not a regular file"), std::string::npos) << cmd << " " << path << ": " << r.err;
    }
  }
  ToolRun r = Tool("show " + dir_.File("missing.bin"));
  EXPECT_NE(r.err.find("cannot open " + dir_.File("missing.bin") + ": No such file or directory"), std::string::npos)
      << r.err;
  std::string f = Write("t.bin", GoodFile());
  if (geteuid() != 0) {
    chmod(f.c_str(), 0);
    r = Tool("show " + f);
    EXPECT_NE(r.err.find("cannot open " + f + ": Permission denied"), std::string::npos) << r.err;
    chmod(f.c_str(), 0644);
  }
  // Standard input: a file, a pipe (size unknown, so a truncated file shows
  // when it ends), and a device of zeros (not a trace file, and the end).
  EXPECT_EQ(Tool("show " + f).out, Tool("show - <" + f).out);
  EXPECT_EQ(Tool("show --sort " + f).out, Tool("show --sort - <" + f).out);
  r = Tool("show - < /dev/zero");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a trace file"), std::string::npos) << r.err;
  auto cut = GoodFile();
  cut.resize(cut.size() - 10);
  const std::string c = Write("cut.bin", cut);
  r = Tool("show - < " + c);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
  r = Tool("check - < " + c);
  EXPECT_EQ(r.status, 1);
  r = Tool("show --sort - < " + c);
  EXPECT_EQ(r.status, 1);
  const std::string cmd =
      "cat " + f + " | " + llc::testing::EmulatorPrefix() + ToolPath() + " show - > " + dir_.File("piped");
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Lines(Slurp(dir_.File("piped"))), 3u);
#endif
}

#if !defined(_WIN32)
// Runs a command line; its exit status.
int Shell(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

// The system's Python, whose modules the Debian packages install (another
// python3 may come first on PATH).
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The value of the first attribute `name` after offset `from` of an SVG text.
std::string Attribute(const std::string& svg, size_t from, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = svg.find(key, from);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return svg.substr(start, svg.find('"', start) - start);
}

// Headless Chromium, when installed: the command line up to the URL.
std::string Chromium(const std::string& profileDir) {
  for (const char* exe : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"}) {
    if (access(exe, X_OK) != 0) continue;
    std::string cmd = std::string("timeout 120 ") + exe +
                      " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                      " --disable-component-update --disable-sync --user-data-dir=" + profileDir;
    if (geteuid() == 0) cmd += " --no-sandbox";  // Chromium's sandbox refuses root
    return cmd;
  }
  return "";
}
#endif

// export --format chrome against the format's documented structure (an
// independent checker in Python), and JSON Lines, on a library-written set.
TEST_F(LlcTraceTool, ExportChromeTraceAndJsonLines) {
#if defined(_WIN32)
  GTEST_SKIP() << "the checker is a Python program";
#else
  if (Shell("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  const std::string f = WriteLibrarySet(dir_);
  ToolRun records = Tool("show --generations --unique --json " + f);
  ASSERT_EQ(records.status, 0) << records.err;
  const std::string list = Write("records.jsonl", std::vector<uint8_t>(records.out.begin(), records.out.end()));
  ToolRun r = Tool("export --generations -o " + dir_.File("out.json") + " " + f);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Shell("python3 " + std::string(LLC_SOURCE_DIR) + "/tools/llc-trace/chrome_trace_check.py " +
                  dir_.File("out.json") + " " + list),
            0);
  // JSON Lines: the same records, each line an object of its own.
  r = Tool("export --generations --format jsonl " + f);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), Lines(records.out));
  const std::string lines = Write("export.jsonl", std::vector<uint8_t>(r.out.begin(), r.out.end()));
  EXPECT_EQ(Shell("python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' " + lines), 0);
  // An output that is a link or a FIFO is refused and left alone.
  ASSERT_EQ(symlink(list.c_str(), dir_.File("link.json").c_str()), 0);
  r = Tool("export -o " + dir_.File("link.json") + " " + f);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot create " + dir_.File("link.json")), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(list), records.out);
  // Nor is an input emptied by writing over it.
  const std::string before = Slurp(f);
  r = Tool("export --generations -o " + f + " " + f);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is also an input"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(f), before);
  ASSERT_EQ(mkfifo(dir_.File("fifo.json").c_str(), 0600), 0);
  r = Tool("export -o " + dir_.File("fifo.json") + " " + f);
  EXPECT_EQ(r.status, 1);
#endif
}

// The timeline: its elements, and the picture Chromium makes of it (lanes
// and marks in their colours where the SVG puts them).
TEST_F(LlcTraceTool, TimelineDrawsLanesAndMarks) {
  const std::string f = WriteLibrarySet(dir_);
  const std::string svg = dir_.File("t.svg");
  ToolRun r = Tool("timeline --generations -o " + svg + " " + f);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = Slurp(svg);
  const size_t records = Lines(Tool("show --generations " + f).out);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<g class=\"mark "), records);
  EXPECT_EQ(count("<title>"), records);
  const size_t lanes = count("<g class=\"lane\">");
#if defined(LLC_DEMO)
  EXPECT_EQ(lanes, 10u);  // 4 + 4 threads of the demo runs, 2 of this process
#endif
  EXPECT_GE(count("<g class=\"mark error\">"), 4u);
  EXPECT_NE(text.find(">0x03040001</text>"), std::string::npos);
  EXPECT_NE(text.find(" status "), std::string::npos);
  // Filters apply.
  ASSERT_EQ(Tool("timeline --generations --kind error -o " + dir_.File("e.svg") + " " + f).status, 0);
  EXPECT_EQ(Slurp(dir_.File("e.svg")).find("<g class=\"mark point"), std::string::npos);
#if defined(_WIN32)
  GTEST_SKIP() << "Chromium runs on the Linux builds";
#else
  const std::string chromium = Chromium(dir_.File("profile"));
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (scripts/ensure-deps.sh installs it)";
  if (Shell(Python() + " -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-pil";
  // The browser's own reading of the file: every mark and title is there.
  ASSERT_EQ(Shell(chromium + " --dump-dom file://" + svg + " >" + dir_.File("dom") + " 2>/dev/null"), 0);
  const std::string dom = Slurp(dir_.File("dom"));
  EXPECT_NE(dom.find("<svg"), std::string::npos) << dom.substr(0, 400);
  EXPECT_EQ(dom.find("error on line"), std::string::npos) << dom.substr(0, 400);
  const std::string width = Attribute(text, 0, "width"), height = Attribute(text, 0, "height");
  const std::string png = dir_.File("t.png");
  ASSERT_EQ(Shell(chromium + " --hide-scrollbars --window-size=" + width + "," + height + " --screenshot=" +
                  png + " file://" + svg + " >/dev/null 2>&1"),
            0);
  // Points to look at: the middle of every error mark and of some point
  // marks that no error mark covers (errors are drawn on top).
  struct Mark {
    bool error;
    double x;
    int y;
  };
  struct Other {
    bool error;
    double x;
    int y;
  };
  std::vector<Mark> marks;
  std::vector<Other> others;  // marks of other kinds, drawn over points or beside them
  const std::string markTag = "<g class=\"mark ";
  for (size_t at = text.find(markTag); at != std::string::npos; at = text.find(markTag, at + 1)) {
    const size_t kindAt = at + markTag.size();
    const std::string kind = text.substr(kindAt, text.find('"', kindAt) - kindAt);
    const double x = std::stod(Attribute(text, at, "x"));
    const int y = std::stoi(Attribute(text, at, "y"));
    if (kind == "point" || kind == "error") marks.push_back({kind == "error", x, y});
    if (kind != "point") others.push_back({kind == "error", x, y});
  }
  std::string probes;
  size_t points = 0;
  for (const Mark& k : marks) {
    if (!k.error) {
      // Not under another mark, nor under an error's code written to its right.
      const bool covered = std::any_of(others.begin(), others.end(), [&](const Other& e) {
        return e.y == k.y && e.x > k.x - (e.error ? 80 : 8) && e.x < k.x + 8;
      });
      if (covered || points++ % 40 != 0) continue;
    }
    probes += " " + std::to_string(static_cast<int>(k.x + 1.5)) + "," + std::to_string(k.y + 9) +
              (k.error ? ",d62728" : ",1f77b4");
  }
  ASSERT_GT(points, 0u);
  probes += " 262,70,e8e8e8";  // first lane, left edge
  const std::string check =
      "import sys\n"
      "from PIL import Image\n"
      "img = Image.open(sys.argv[1]).convert('RGB')\n"
      "bad = []\n"
      "for p in sys.argv[2:]:\n"
      "    x, y, c = p.split(',')\n"
      "    want = tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))\n"
      "    got = img.getpixel((int(x), int(y)))\n"
      "    if max(abs(a - b) for a, b in zip(got, want)) > 40: bad.append((p, got))\n"
      "print(bad)\n"
      "sys.exit(1 if bad else 0)\n";
  const std::string script = Write("check.py", std::vector<uint8_t>(check.begin(), check.end()));
  EXPECT_EQ(Shell(Python() + " " + script + " " + png + probes), 0) << probes;
#endif
}

TEST_F(LlcTraceTool, ShowJsonFiltersAndStats) {
  std::string f = Write("t.bin", GoodFile());
  ToolRun r = Tool("show " + f);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), 3u);
  EXPECT_NE(r.out.find("pid=100 tid=7 seq=0 status=0 point cat=0 id=5 A=1 B=2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A=3 B=4 \"hi\""), std::string::npos);
  EXPECT_NE(r.out.find("\"text\""), std::string::npos);

  r = Tool("show --json --kind text " + f);
  EXPECT_EQ(Lines(r.out), 1u);
  EXPECT_NE(r.out.find("\"kind\":3"), std::string::npos);
  EXPECT_NE(r.out.find("\"text\":\"text\""), std::string::npos);

  EXPECT_EQ(Lines(Tool("show --tid 8 " + f).out), 1u);
  EXPECT_EQ(Lines(Tool("show --id 9 " + f).out), 1u);
  EXPECT_EQ(Lines(Tool("show --grep A=1 " + f).out), 1u);
  EXPECT_EQ(Lines(Tool("show --pid 99 " + f).out), 0u);

  r = Tool("stats " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("records: 3"), std::string::npos);
  EXPECT_NE(r.out.find("pid 100 tid 7: 2"), std::string::npos);

  r = Tool("check " + f);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ok: 3 records"), std::string::npos);
}

// The seconds field is unsigned: stamps from 2038 to 2106 are dates too,
// also where the C library's time_t was 32 bits by default.
TEST_F(LlcTraceTool, ShowsDatesPastTheYear2038) {
  std::string f = Write("late.bin", MakeFile({MakeRecord(RecordSpec{.kind = 1, .milliseconds = 7, .seconds = 4000000000u,
                                                                    .data = PointData(1, 2)})}));
  setenv("TZ", "UTC", 1);
  ToolRun r = Tool("show " + f);
  unsetenv("TZ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2096-10-02T07:06:40.007"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("+00:00 "), std::string::npos) << r.out;
}

TEST_F(LlcTraceTool, JsonLinesAreWholeForLongPaths) {
  const std::string deep = dir_.File(std::string(200, 'd')) + "/" + std::string(200, 'e');
  std::error_code made;
  std::filesystem::create_directories(deep, made);
#if defined(_WIN32)
  // Wine takes such paths; Windows only where long paths are switched on.
  if (made) GTEST_SKIP() << "this system takes no paths longer than MAX_PATH: " << made.message();
#endif
  ASSERT_FALSE(made) << made.message();
  std::string f = deep + "/t.bin";
  std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(GoodFile().data()),
                                            static_cast<std::streamsize>(GoodFile().size()));
  ToolRun r = Tool("show --json " + f);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Lines(r.out), 3u);
  std::string quoted;  // the path as a JSON string holds it (Windows paths have backslashes)
  for (char c : f) {
    if (c == '\\') quoted += '\\';
    quoted += c;
  }
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.find("\"file\":\"" + quoted + "\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"cut\":false"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  EXPECT_NE(r.out.find("\"text\":\"text\"}"), std::string::npos) << r.out;
}

TEST_F(LlcTraceTool, GenerationsOldestFirst) {
  std::string f = Write("t.bin", GoodFile(1));
  Write("t01.bin", GoodFile(2));
  Write("t02.bin", GoodFile(3));
  ToolRun r = Tool("show --generations " + f);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Lines(r.out), 9u);
  EXPECT_LT(r.out.find("pid=3"), r.out.find("pid=2"));
  EXPECT_LT(r.out.find("pid=2"), r.out.find("pid=1 "));
}

// A trace file name with a separator whose last part starts with a dot: the
// library's writer names its generations by the dot ("sub/01.x"), and
// llc-trace given the settings' directory and name finds exactly those;
// given only the path it takes ".x" as the name (".x01", none here).
TEST_F(LlcTraceTool, GenerationsOfANameWithADotAfterASeparator) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("sub")));
  LLCTrace_SetIniInfo(nullptr, 1, 0, dir_.c_str(), "sub/.x", 2, 1 /* KiB */, 0x4, 0xFFFFFFFFu, 0, 4);
  ASSERT_EQ(LLCThrdStat_CreateCtrl(4), 0u);
  // 44 bytes a record: a 1 KiB file holds 23, so the file rotates twice.
  for (int i = 0; i < 60; ++i) llc::trace::TraceRecordBuild(nullptr, 7, 3, 16, 0, "free", 4);
  LLCThrdStat_FreeCtrl();
  std::set<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(dir_.File("sub"))) written.insert(e.path().filename().string());
  ASSERT_EQ(written, (std::set<std::string>{".x", "01.x", "02.x"}));

  ToolRun r = Tool("check --generations --dir " + dir_.path() + " sub/.x");
  EXPECT_EQ(r.status, 0) << r.err;
  // The tool joins the directory and the name with the platform's separator.
  const std::string sub = dir_.path() + llc::port::kPathSeparator + "sub/";
  EXPECT_EQ(r.out.find(sub + "02.x: ok"), 0u) << r.out;
  EXPECT_NE(r.out.find("\n" + sub + "01.x: ok"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n" + sub + ".x: ok"), std::string::npos) << r.out;
  EXPECT_EQ(Lines(r.out), 3u) << r.out;

  r = Tool("check --generations " + sub + ".x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(sub + ".x: ok"), 0u) << r.out;
  EXPECT_EQ(Lines(r.out), 1u) << r.out;
}

TEST_F(LlcTraceTool, BadInputGivesOneMessageAndNonZeroExit) {
  const auto good = GoodFile();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"foreign", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, "not a trace file"});
  cases.push_back({"short", std::vector<uint8_t>{'Q', 'L'}, "not a trace file"});
  {
    auto f = good;
    f.resize(f.size() - 3);
    cases.push_back({"truncated", f, "truncated"});
  }
  {
    auto f = good;
    StoreLE16(&f[12 + 44 + 10], 0);
    cases.push_back({"zero length", f, "length field is 0"});
  }
  {
    auto f = good;
    StoreLE16(&f[12 + 10], 39);
    cases.push_back({"short length", f, "below the 40-byte header"});
  }
  {
    auto f = good;
    StoreLE16(&f[12 + 44 + 10], 60000);  // runs past the end offset
    StoreLE32(&f[8], static_cast<uint32_t>(f.size()) + 100);
    cases.push_back({"length past the end", f, "truncated"});
  }
  {
    auto f = good;
    StoreLE16(&f[12 + 44 + 10], 60000);  // runs past a correct end offset
    cases.push_back({"length past the end offset", f, "runs past the end offset"});
  }
  for (const Case& c : cases) {
    std::string f = Write("bad.bin", c.bytes);
    for (const char* cmd : {"show", "check", "stats"}) {
      ToolRun r = Tool(std::string(cmd) + " " + f);
      EXPECT_EQ(r.status, 1) << c.name << " " << cmd;
      EXPECT_EQ(Lines(r.err), 1u) << c.name << " " << cmd << ": " << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << " " << cmd << ": " << r.err;
    }
  }
  for (const char* cmd : {"show", "follow --for 5"}) {
    ToolRun r = Tool(std::string(cmd) + " " + dir_.File("missing.bin"));
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_EQ(Lines(r.err), 1u) << cmd << ": " << r.err;
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << cmd;
  }
  EXPECT_EQ(Tool("show --bogus x").status, 2);
  EXPECT_EQ(Tool("frobnicate x").status, 2);
}

TEST_F(LlcTraceTool, EmptyFileIsAnEmptyLog) {
  std::string f = Write("empty.bin", {});
  ToolRun r = Tool("check " + f);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("empty"), std::string::npos);
  EXPECT_EQ(Tool("show " + f).status, 0);
}

TEST_F(LlcTraceTool, HelpForEachCommand) {
  for (const char* cmd : {"show", "follow", "check", "stats"}) {
    ToolRun r = Tool(std::string(cmd) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string("llc-trace ") + cmd), std::string::npos);
  }
  EXPECT_EQ(Tool("--help").status, 0);
}

// A listing that could not be written is a failure: a full disk (here the
// device that is always full) gives exit status 1 and a message, not 0.
TEST_F(LlcTraceTool, OutputThatCannotBeWrittenFails) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs /dev/full";
#else
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::string f = Write("good.bin", GoodFile());
  const std::string err = dir_.File("err");
  for (const std::string& args : {"show " + f, "check " + f, "stats " + f, "follow --all --for 5 " + f,
                                 std::string("--help")}) {
    const std::string cmd = llc::testing::EmulatorPrefix() + ToolPath() + " " + args + " >/dev/full 2>" + err;
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st)) << args;
    EXPECT_EQ(WEXITSTATUS(st), 1) << args;
    EXPECT_NE(Slurp(err).find("cannot write to standard output"), std::string::npos) << args;
  }
#endif
}

// llc-trace follow running in the background with its output in a file.
class Follow {
 public:
  Follow(const std::string& args, const std::string& out, const std::string& err) : out_(out) {
#if defined(_WIN32)
    EXPECT_TRUE(child_.Start(ToolPath() + " follow " + args, out, err));
#else
    child_ = fork();
    EXPECT_GE(child_, 0);
    if (child_ == 0) {
      const std::string cmd =
          "exec " + llc::testing::EmulatorPrefix() + ToolPath() + " follow " + args + " >" + out + " 2>" + err;
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
#endif
  }
  ~Follow() {
#if defined(_WIN32)
    child_.Terminate();
#else
    if (child_ > 0) {
      kill(child_, SIGTERM);
      int st = 0;
      waitpid(child_, &st, 0);
    }
#endif
  }
  // Waits (up to a minute) for n lines of output; the lines there are.
  size_t WaitLines(size_t n) const {
    for (int i = 0; i < 1200 && Lines(Slurp(out_)) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Lines(Slurp(out_));
  }
  static size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string out_;
#if defined(_WIN32)
  llc::testing::ChildProcess child_;
#else
  pid_t child_ = -1;
#endif
};

// A writer that rotates its 4 KiB file every 90 records rotates it several
// times between two looks of follow: follow still prints every record once.
// It was started before the file existed (--wait), and it sees the file
// being made and emptied by each rotation. The records come in bursts of
// 250 (about three rotations), each once follow has printed the last: the
// four generations kept (360 records) then always hold what follow has not
// read yet, however slowly it runs, so no record may be lost.
TEST_F(LlcTraceTool, FollowSeesEveryRecordAcrossSeveralRotations) {
  const std::string out = dir_.File("follow.out");
  Follow follow("--wait --all --for 120 " + dir_.File("f.trc"), out, dir_.File("follow.err"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // it looks, and finds nothing yet
  LLCTrace_SetIniInfo(nullptr, 1, 0, dir_.c_str(), "f.trc", 40, 4 /* KiB */, 0x4, 0xFFFFFFFFu, 0, 4);
  ASSERT_EQ(LLCThrdStat_CreateCtrl(4), 0u);
  constexpr int kRecords = 3000, kBurst = 250;
  auto record = [](int i) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "r%04d", i);
    llc::trace::TraceRecordBuild(nullptr, 7, 3, 16, 0, text, static_cast<uint32_t>(n));
  };
  // The first record alone: once it is printed, follow is surely running.
  record(0);
  bool keptUp = follow.WaitLines(1) == 1;
  for (int i = 1; keptUp && i < kRecords;) {
    for (const int end = std::min(i + kBurst, kRecords); i < end; ++i) record(i);
    keptUp = follow.WaitLines(static_cast<size_t>(i)) == static_cast<size_t>(i);
    EXPECT_TRUE(keptUp) << "after " << i << " records: " << Follow::Slurp(dir_.File("follow.err"));
  }
  LLCThrdStat_FreeCtrl();
  EXPECT_EQ(follow.WaitLines(kRecords), static_cast<size_t>(kRecords));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing more comes
  const std::string text = Follow::Slurp(out);
  std::set<std::string> seen;
  for (size_t at = text.find("\"r"); at != std::string::npos; at = text.find("\"r", at + 1)) {
    const std::string name = text.substr(at + 1, 5);
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
  }
  std::string missing;
  for (int i = 0; i < kRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%04d", i);
    if (!seen.count(name)) missing += std::string(" ") + name;
  }
  EXPECT_EQ(missing, "");
  EXPECT_EQ(Follow::Lines(text), static_cast<size_t>(kRecords));
  EXPECT_EQ(Follow::Slurp(dir_.File("follow.err")), "");
}

TEST_F(LlcTraceTool, FollowCrossesARotation) {
  // Generation 01 receives the old log; the trace file starts anew. The test
  // waits for each step's output instead of relying on timing.
  auto old = GoodFile(1);
  std::string f = Write("t.bin", MakeFile({}));
  std::string out = dir_.File("follow.out");
#if defined(_WIN32)
  llc::testing::ChildProcess child;
  ASSERT_TRUE(child.Start(ToolPath() + " follow --all --for 60 " + f, out, dir_.File("follow.err")));
#else
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* o = std::freopen(out.c_str(), "w", stdout);
    (void)o;
    llc::testing::ExecProgram(LLC_TRACE_TOOL, {"follow", "--all", "--for", "60", f});
    _exit(127);
  }
#endif
  auto waitLines = [&](size_t n) {
    for (int i = 0; i < 600 && Lines(Slurp(out)) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Lines(Slurp(out));
  };
  Write("t.bin", old);  // three records arrive
  EXPECT_EQ(waitLines(3), 3u);
  Write("t01.bin", old);        // the writer rotates ...
  Write("t.bin", GoodFile(2));  // ... and writes anew
  EXPECT_EQ(waitLines(6), 6u);
#if defined(_WIN32)
  child.Terminate();
#else
  kill(child, SIGTERM);
  int st = 0;
  waitpid(child, &st, 0);
#endif
  std::string text = Slurp(out);
  EXPECT_NE(text.find("pid=2"), std::string::npos) << text;
}

// A file shorter than its header, or whose header is not written yet (a new
// file of an older libllc, its first record written before its header), is
// a log being made: follow waits for it and prints its records once they
// are there. A file that is something else is still reported, with status 1.
TEST_F(LlcTraceTool, FollowWaitsForAFileBeingMade) {
  const std::vector<uint8_t> good = GoodFile();
  std::vector<uint8_t> zeroHeader = good;
  std::fill(zeroHeader.begin(), zeroHeader.begin() + 12, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
  };
  const Case cases[] = {
      {"empty", {}},
      {"shorter than its header", {good.begin(), good.begin() + 7}},
      {"header not written yet", zeroHeader},
  };
  for (const Case& c : cases) {
    const std::string f = Write("made.trc", c.first);
    const std::string n = std::to_string(&c - cases);
    const std::string out = dir_.File("made" + n + ".out"), err = dir_.File("made" + n + ".err");
    Follow follow("--all --for 60 " + f, out, err);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // several looks at the file as it is
    Write("made.trc", good);
    EXPECT_EQ(follow.WaitLines(3), 3u) << c.name << ": " << Slurp(err);
    EXPECT_EQ(Slurp(err), "") << c.name;
  }
  std::vector<uint8_t> other = good;
  other[0] = 'X';
  ToolRun r = Tool("follow --for 5 " + Write("other.trc", other));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a trace file"), std::string::npos) << r.err;
}

}  // namespace
