// Loading a 500-key settings file: LLC_LoadPrivateProfile (and release)
// beside inih parsing the same file into a table of its own (and releasing
// it), in the same run. Also reports a file-based LLC_GetPrivateProfileString
// (load, find, release) on that file.
// Prints "bench NAME: ratio R (target <= T) ok|short".
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "llc/profile.h"
#include "tests/support/temp_dir.h"

namespace {

std::string g_path;

// 25 sections of 20 keys, with comments, quotes and blanks as shipped files
// have them.
std::string MakeFile() {
  std::string s = "; settings of the benchmark\r\n";
  int key = 0;
  for (int sec = 0; sec < 25; ++sec) {
    s += "\r\n[Section" + std::to_string(sec) + "]\r\n";
    for (int k = 0; k < 20; ++k, ++key) {
      std::string n = std::to_string(key);
      if (k % 5 == 0) s += "; key " + n + " follows\r\n";
      if (k % 3 == 0) {
        s += "Name" + n + " = \"value number " + n + "\"\r\n";
      } else {
        s += "Key" + n + "=" + std::to_string(key * 7919) + "\r\n";
      }
    }
  }
  return s;
}

struct Entry {
  std::string section, name, value;
};

int Handler(void* user, const char* section, const char* name, const char* value) {
  static_cast<std::vector<Entry>*>(user)->push_back({section, name, value});
  return 1;
}

void LlcLoad(benchmark::State& state) {
  LLCErrorTriple e{};
  for (auto _ : state) {
    LLCProfileHandle h = LLC_LoadPrivateProfile(g_path.c_str(), 0, nullptr, &e);
    if (h == nullptr) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(h);
    LLC_UnLoadPrivateProfile(h);
  }
}

void InihParse(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Entry> table;
    if (ini_parse(g_path.c_str(), Handler, &table) != 0 || table.size() != 500) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(table.data());
  }
}

void LlcGetStringByFile(benchmark::State& state) {
  char buf[64];
  for (auto _ : state) {
    int32_t n = LLC_GetPrivateProfileString("section24", "key499", "", buf, sizeof buf, g_path.c_str(), nullptr);
    if (n == 0) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(buf);
  }
}

// Keeps the median time per iteration (in ns) of every benchmark over its
// repetitions, by name; the median keeps one disturbed repetition on a busy
// machine from deciding the ratio.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        time[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> time;
};

double Ratio(const Recorder& r, const std::string& ours, const std::string& peer) {
  auto a = r.time.find(ours), b = r.time.find(peer);
  if (a == r.time.end() || b == r.time.end() || b->second <= 0) return -1;
  return a->second / b->second;
}

}  // namespace

int main(int argc, char** argv) {
  const llc::testing::ScopedTempDir dir("llc_profile_bench");
  g_path = dir.File("bench.ini");
  {
    std::ofstream out(g_path, std::ios::binary);
    out << MakeFile();
  }
  benchmark::Initialize(&argc, argv);
  for (auto* b : {benchmark::RegisterBenchmark("Load500/LLC_LoadPrivateProfile", LlcLoad),
                  benchmark::RegisterBenchmark("Load500/inih_ini_parse", InihParse),
                  benchmark::RegisterBenchmark("Load500/LLC_GetPrivateProfileString_by_file", LlcGetStringByFile)})
    b->Repetitions(5)->Unit(benchmark::kMicrosecond);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  double load = Ratio(recorder, "Load500/LLC_LoadPrivateProfile", "Load500/inih_ini_parse");
  if (load < 0) {
    std::printf("bench profile_load_vs_inih: no result (target <= 1.00) short\n");
  } else {
    std::printf("bench profile_load_vs_inih: ratio %.2f (target <= 1.00) %s\n", load, load <= 1.0 ? "ok" : "short");
  }
  double get = Ratio(recorder, "Load500/LLC_GetPrivateProfileString_by_file", "Load500/inih_ini_parse");
  std::printf("profile_get_string_by_file: %.2f times inih's parse (%.1f us per lookup; reported, no target)\n",
              get, recorder.time["Load500/LLC_GetPrivateProfileString_by_file"]);
  return 0;
}
