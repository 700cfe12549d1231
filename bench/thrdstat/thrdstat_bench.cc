// The fast path of LLCThrdStat_GetThrdStatus: the calling thread's record is
// in its thread-local slot, so the call is a slot read and one uncontended
// ctrlLock (a compare-and-swap to enter, an exchange to leave). The peer is
// the thread library's slot read alone (pthread_getspecific), measured in
// the same run; the target is a ratio of at most 10.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <cstdio>
#include <map>
#include <string>

#include "llc/thrdstat.h"
#include "llc/trace.h"

namespace {

void BM_GetThrdStatus(benchmark::State& state) {
  LLCTrace_SetIniInfo(nullptr, 1, 0, "/tmp", "bench-thrdstat.bin", 0, 64, 0xFF, 5, 1, 4);
  if (LLCThrdStat_CreateCtrl(8) != 0) {
    state.SkipWithError("control not created");
    return;
  }
  ThrdStatus* record = nullptr;
  LLCErrorDetail detail;
  if (LLCThrdStat_GetThrdStatus(0, 0, LLC_THRDSTAT_CREATE, &record, nullptr, &detail) != 0) {
    state.SkipWithError("no record");
    LLCThrdStat_FreeCtrl();
    return;
  }
  for (auto _ : state) {
    uint32_t rc = LLCThrdStat_GetThrdStatus(0, 0, 0, &record, nullptr, &detail);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(record);
  }
  LLCThrdStat_FreeCtrl();
}
BENCHMARK(BM_GetThrdStatus);

void BM_PthreadGetspecific(benchmark::State& state) {
  pthread_key_t key;
  pthread_key_create(&key, nullptr);
  static int value;
  pthread_setspecific(key, &value);
  for (auto _ : state) {
    void* p = pthread_getspecific(key);
    benchmark::DoNotOptimize(p);
  }
  pthread_key_delete(key);
}
BENCHMARK(BM_PthreadGetspecific);

// Prints as usual and keeps each benchmark's time per iteration.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  double ours = collector.times["BM_GetThrdStatus"];
  double peer = collector.times["BM_PthreadGetspecific"];
  if (ours <= 0 || peer <= 0) {
    std::printf("bench thrdstat_get: no measurement\n");
    return 1;
  }
  double ratio = ours / peer;
  std::printf("bench thrdstat_get: ratio %.2f (target <= 10) %s\n", ratio, ratio <= 10 ? "ok" : "short");
  benchmark::Shutdown();
  return 0;
}
