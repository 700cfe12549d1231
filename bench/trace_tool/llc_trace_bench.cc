// llc-trace over a set of trace files of 1 GiB (LLC_BENCH_TRACE_BYTES
// changes the size): `show --sort --unique` and `export`, each against
// reading the same files with plain read() calls (what cat does), in the
// same run. Prints the time ratio of each, and the peak memory of the tool
// as a share of the input (the target: at most a quarter).
//
// The set: eight files, records of four processes of four threads each,
// point and text records of 44 to 120 bytes, time going forward; one
// record in five is there twice (written directly and again from its
// thread's history).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "trace/test_records.h"

namespace {

using llc::trace::testing::MakeRecord;
using llc::trace::testing::RecordSpec;

constexpr int kFiles = 8;
std::vector<std::string> g_files;
uint64_t g_bytes = 0;
double g_cat = 0, g_sort = 0, g_export = 0;  // best seconds
long g_sortPeakKiB = 0, g_exportPeakKiB = 0;

void WriteSet(const llc::testing::ScopedTempDir& dir, uint64_t total) {
  const uint64_t perFile = total / kFiles;
  uint64_t t = 1798000000ull * 1000000;  // us
  uint16_t seq[4] = {};
  for (int f = 0; f < kFiles; ++f) {
    const std::string path = dir.File("set" + std::to_string(f) + ".trc");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::vector<uint8_t> header(llc::trace::kFileHeaderBytes);
    std::fwrite(header.data(), 1, header.size(), out);
    uint64_t size = header.size();
    std::vector<std::vector<uint8_t>> history;
    for (uint64_t i = 0; size < perFile; ++i) {
      t += 3 + i % 5;
      const uint32_t p = static_cast<uint32_t>(i % 4);
      RecordSpec s;
      s.pid = 1000 + p;
      s.tid = 2000 + p * 10 + static_cast<uint32_t>(i / 4 % 4);
      s.statusId = static_cast<uint16_t>(s.tid % 100);
      s.sequence = seq[p]++;
      s.seconds = static_cast<uint32_t>(t / 1000000);
      s.milliseconds = static_cast<uint16_t>(t / 1000 % 1000);
      s.micros = static_cast<uint32_t>((t + 1000000 - 250000 * p) % 1000000);  // each process its own phase
      if (i % 3 == 0) {
        s.kind = 3;
        s.category = 16;
        const std::string text = "step " + std::to_string(i) + " of the capture, sensor state nominal";
        s.data.assign(text.begin(), text.end() - static_cast<long>(i % 40));
      } else {
        s.kind = 1;
        s.data = llc::trace::testing::PointData(static_cast<uint16_t>(i), 1);
      }
      std::vector<uint8_t> r = MakeRecord(s);
      std::fwrite(r.data(), 1, r.size(), out);
      size += r.size();
      if (i % 5 == 0) history.push_back(std::move(r));
      if (history.size() == 64) {  // a history written out later
        for (const auto& h : history) {
          std::fwrite(h.data(), 1, h.size(), out);
          size += h.size();
        }
        history.clear();
      }
    }
    llc::trace::StoreFileHeader(header.data(), static_cast<uint32_t>(size));
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), out);
    if (std::fclose(out) != 0) std::abort();
    g_files.push_back(path);
    g_bytes += size;
  }
}

double Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs llc-trace with its output to /dev/null; the wall time, and its peak
// resident memory in KiB.
double RunTool(const std::vector<std::string>& args, long* peakKiB) {
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>("llc-trace")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& f : g_files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    execv(LLC_TRACE_TOOL, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "llc-trace failed\n");
    std::abort();
  }
  *peakKiB = std::max(*peakKiB, usage.ru_maxrss);
  return Now() - start;
}

void BM_CatRead(benchmark::State& state) {
  std::vector<char> buf(1 << 17);  // cat's buffer size
  for (auto _ : state) {
    const double start = Now();
    uint64_t n = 0;
    for (const std::string& f : g_files) {
      const int fd = open(f.c_str(), O_RDONLY);
      for (ssize_t got; (got = read(fd, buf.data(), buf.size())) > 0;) n += static_cast<uint64_t>(got);
      close(fd);
    }
    benchmark::DoNotOptimize(n);
    const double s = Now() - start;
    state.SetIterationTime(s);
    g_cat = g_cat == 0 ? s : std::min(g_cat, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(g_bytes) * state.iterations());
}
BENCHMARK(BM_CatRead)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_ShowSortUnique(benchmark::State& state) {
  for (auto _ : state) {
    const double s = RunTool({"show", "--sort", "--unique"}, &g_sortPeakKiB);
    state.SetIterationTime(s);
    g_sort = g_sort == 0 ? s : std::min(g_sort, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(g_bytes) * state.iterations());
}
BENCHMARK(BM_ShowSortUnique)->UseManualTime()->Iterations(1);

void BM_Export(benchmark::State& state) {
  for (auto _ : state) {
    const double s = RunTool({"export"}, &g_exportPeakKiB);
    state.SetIterationTime(s);
    g_export = g_export == 0 ? s : std::min(g_export, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(g_bytes) * state.iterations());
}
BENCHMARK(BM_Export)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  uint64_t total = 1ull << 30;
  if (const char* v = std::getenv("LLC_BENCH_TRACE_BYTES")) total = std::strtoull(v, nullptr, 10);
  llc::testing::ScopedTempDir dir("llc_trace_bench");
  WriteSet(dir, total);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double input = static_cast<double>(g_bytes);
  std::printf("bench llc_trace_sort_1gib: ratio %.2f (report)\n", g_sort / g_cat);
  std::printf("bench llc_trace_export_1gib: ratio %.2f (report)\n", g_export / g_cat);
  const double share = static_cast<double>(std::max(g_sortPeakKiB, g_exportPeakKiB)) * 1024 / input;
  std::printf("bench llc_trace_sort_1gib_memory: ratio %.3f (target <= 0.25) %s\n", share,
              share <= 0.25 ? "ok" : "short");
  const double mib = input / (1 << 20);
  std::printf("(input %.0f MiB in %d files; cat-level read %.2f s; show --sort --unique %.2f s (%.0f MiB/s), peak %ld "
              "MiB; export %.2f s (%.0f MiB/s), peak %ld MiB)\n",
              mib, kFiles, g_cat, g_sort, mib / g_sort, g_sortPeakKiB / 1024, g_export, mib / g_export,
              g_exportPeakKiB / 1024);
  return 0;
}
