// Speed of the picture exports on a 640 x 480 grey picture, in megapixels
// per second, beside a plain copy loop and memcpy of the same picture in the
// same run (the memory floors): LLCCompensation, LLCCompensation2, and
// LLCMakeBmp at 8 and 24 bits into a buffer of the full bitmap size. Each
// prints "bench NAME: ratio R (target >= T) ok|short" (or "(report)"), R
// being its rate over the copy loop's, the median of five repetitions each.
// Every case reads the same source and writes into the same destination, so
// that the floors and the exports meet the same alignment and cache state.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "llc/image.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;

std::vector<uint8_t> Picture() {
  // A sensor-like picture: a smooth gradient with noise, some of it dark.
  std::mt19937 rng(1);
  std::vector<uint8_t> p(kPixels);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      p[y * kWidth + x] = static_cast<uint8_t>((x / 3 + y / 4 + static_cast<int>(rng() % 32)) % 256);
  return p;
}

// The one source picture and destination buffer of every case (the largest
// destination: the 24-bit bitmap).
struct Buffers {
  std::vector<uint8_t> src = Picture();
  std::vector<uint8_t> dst = std::vector<uint8_t>(54 + static_cast<std::size_t>(kWidth) * 3 * kHeight);
};
Buffers& Shared() {
  static Buffers buffers;
  return buffers;
}

void Finish(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kPixels); }

void Memcpy(benchmark::State& state) {
  auto& [src, dst] = Shared();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kPixels);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// A plain copy loop that the compiler turns into vector moves: glibc's memcpy
// picks "rep movsb" for a block of this size, which some processors run far
// below their cache bandwidth, so this second floor shows what that costs.
void CopyLoop(benchmark::State& state) {
  auto& [src, dst] = Shared();
  for (auto _ : state) {
    const uint8_t* s = src.data();
    uint8_t* d = dst.data();
    for (int i = 0; i < kPixels; i += 8) {
      uint64_t v;
      std::memcpy(&v, s + i, 8);
      std::memcpy(d + i, &v, 8);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void Compensation(benchmark::State& state, int which) {
  auto& [src, dst] = Shared();
  for (auto _ : state) {
    uint32_t r = which == 1 ? LLCCompensation(dst.data(), src.data(), kWidth, kHeight)
                            : LLCCompensation2(dst.data(), src.data(), kWidth, kHeight);
    if (r != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void MakeBmp(benchmark::State& state, int bits) {
  auto& [src, dst] = Shared();
  const std::size_t stride = (kWidth * (bits / 8) + 3) / 4 * 4;
  const std::size_t size = (bits == 8 ? 1078 : 54) + stride * kHeight;
  for (auto _ : state) {
    if (LLCMakeBmp(dst.data(), static_cast<uint32_t>(size), src.data(), kWidth, kHeight, bits) != 1)
      state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// Keeps the median pixel rate of every benchmark, by name; each runs several
// times because the machine is shared.
class Recorder : public benchmark::ConsoleReporter {
 public:
  Recorder() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end() && !run.error_occurred && run.run_type == Run::RT_Aggregate &&
          run.aggregate_name == "median")
        rate[run.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the floors and of the exports are interleaved at random,
  // so that a change in the machine's load falls on both sides of a ratio.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  const std::pair<const char*, std::function<void(benchmark::State&)>> cases[] = {
      {"memcpy/640x480", Memcpy},
      {"copyloop/640x480", CopyLoop},
      {"LLCCompensation/640x480", [](benchmark::State& s) { Compensation(s, 1); }},
      {"LLCCompensation2/640x480", [](benchmark::State& s) { Compensation(s, 2); }},
      {"LLCMakeBmp8/640x480", [](benchmark::State& s) { MakeBmp(s, 8); }},
      {"LLCMakeBmp24/640x480", [](benchmark::State& s) { MakeBmp(s, 24); }},
  };
  for (const auto& [name, fn] : cases)
    benchmark::RegisterBenchmark(name, fn)->Repetitions(5)->ReportAggregatesOnly(true);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  std::fflush(stdout);
  const double floor = recorder.rate["memcpy/640x480"];
  const double loop = recorder.rate["copyloop/640x480"];
  // Targets, as rates over the copy loop's; the others are reports.
  const std::map<std::string, double> targets = {
      {"LLCCompensation", 0.15}, {"LLCCompensation2", 0.15}, {"LLCMakeBmp24", 0.3}};
  for (const auto& [name, fn] : cases) {
    const std::string n = name;
    if (n == "memcpy/640x480" || n == "copyloop/640x480") continue;
    const double r = recorder.rate[n];
    const std::string label = n.substr(0, n.find('/'));
    if (floor <= 0 || loop <= 0 || r <= 0) {
      std::printf("bench %s_640x480: no result (report)\n", label.c_str());
      continue;
    }
    const auto target = targets.find(label);
    std::string verdict = "(report)";
    if (target != targets.end()) {
      verdict = "(target >= " + std::to_string(target->second).substr(0, 4) + ") " +
                (r / loop >= target->second ? "ok" : "short");
    }
    std::printf("bench %s_640x480: ratio %.3f %s, %.0f Mpixel/s over the copy loop's %.0f; memcpy %.0f Mpixel/s\n",
                label.c_str(), r / loop, verdict.c_str(), r / 1e6, loop / 1e6, floor / 1e6);
  }
  benchmark::Shutdown();
  return 0;
}
