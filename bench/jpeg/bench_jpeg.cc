// Decoding speed beside the peer codec, and the work memory of a large
// decode. The peer decodes the same streams from memory with its islow
// inverse DCT to its natural output (grey, or RGB without fancy upsampling).
// The targets are against the peer with its SIMD switched off, which must
// happen before the peer initialises; so the program then runs itself again
// with LLC_BENCH_PEER_SIMD set, the peer's SIMD on, for the report lines
// against that.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/jpeg_peer_util.h"
#include "llc/jpeg.h"

namespace {

using llc::testing::EncodeOptions;
using llc::testing::Layout;

std::vector<uint8_t>& Stream(Layout layout) {
  static std::vector<uint8_t> grey, colour;
  std::vector<uint8_t>& s = layout == Layout::kGrey ? grey : colour;
  if (s.empty()) {
    EncodeOptions o;
    o.layout = layout;
    o.width = 640;
    o.height = 480;
    o.quality = 90;
    s = llc::testing::PeerEncode(o, 7);
  }
  return s;
}

void Llc(benchmark::State& state, Layout layout) {
  const std::vector<uint8_t>& s = Stream(layout);
  for (auto _ : state) {
    uint8_t* bmp = nullptr;
    if (D_JpegToDibEx(s.data(), static_cast<uint32_t>(s.size()), &bmp) != 0) state.SkipWithError("decode");
    benchmark::DoNotOptimize(bmp);
    D_JpegFreeDib(bmp);
  }
}

void Peer(benchmark::State& state, Layout layout) {
  const std::vector<uint8_t>& s = Stream(layout);
  std::vector<uint8_t> out(640 * 480 * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, s.data(), static_cast<unsigned long>(s.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t{cinfo.output_width} * cinfo.output_components;
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK_CAPTURE(Llc, grey, Layout::kGrey);
BENCHMARK_CAPTURE(Peer, grey, Layout::kGrey);
BENCHMARK_CAPTURE(Llc, h2v2, Layout::kH2V2);
BENCHMARK_CAPTURE(Peer, h2v2, Layout::kH2V2);

// Keeps each run's time per iteration for the ratio lines.
class Recorder : public benchmark::ConsoleReporter {
 public:
  Recorder() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Work memory of a 4096 x 4096 decode: the pool after the set-up stages
// (the row loop takes nothing more) beside the bitmap.
void ReportWorkMemory(Layout layout, const char* name) {
  EncodeOptions o;
  o.layout = layout;
  o.width = 4096;
  o.height = 4096;
  o.quality = 90;
  std::vector<uint8_t> s = llc::testing::PeerEncode(o, 3);
  static llc::JpegDecCtx ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.stream = s.data();
  ctx.length = s.size();
  llc::JpegSampling sampling = llc::kSamplingNone;
  uint64_t pool = 0;
  if (llc::JpegReadHeaders(ctx, &sampling) == 0 && llc::JpegSetupFrame(ctx, sampling) == 0 &&
      llc::JpegSetupRows(ctx, sampling) == 0) {
    for (const llc::JpegPoolSlot& slot : ctx.pool.slots) pool += slot.chunkSize;
  }
  llc::JpegPoolRelease(ctx);
  const uint64_t bitmap = 4096ull * 4096 + 1078;
  std::printf("bench jpeg_memory_4096_%s: bitmap %llu + work %llu bytes (target <= 1048576) %s\n", name,
              static_cast<unsigned long long>(bitmap), static_cast<unsigned long long>(pool),
              pool <= 1048576 ? "ok" : "short");
}

// The same benchmarks in a second run of this program with the peer's SIMD
// on; its report lines are passed on.
void ReportAgainstPeerSimd() {
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || self.empty()) return;
  const std::string command = "exec '" + self + "' --benchmark_color=false 2>/dev/null";
  std::fflush(stdout);
  setenv("LLC_BENCH_PEER_SIMD", "1", 1);
  FILE* child = popen(command.c_str(), "r");
  unsetenv("LLC_BENCH_PEER_SIMD");
  if (child == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof(line), child) != nullptr) {
    if (std::strncmp(line, "bench ", 6) == 0) std::fputs(line, stdout);
  }
  pclose(child);
}

}  // namespace

int main(int argc, char** argv) {
  const bool simd = std::getenv("LLC_BENCH_PEER_SIMD") != nullptr;
  if (simd) {
    unsetenv("JSIMD_FORCENONE");
  } else {
    setenv("JSIMD_FORCENONE", "1", 1);
  }
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  for (const char* kind : {"grey", "h2v2"}) {
    double ours = recorder.times[std::string("Llc/") + kind];
    double theirs = recorder.times[std::string("Peer/") + kind];
    if (ours <= 0 || theirs <= 0) continue;
    double ratio = ours / theirs;
    if (simd) {
      std::printf("bench jpeg_%s_640x480_q90_peer_simd: ratio %.2f against the peer with SIMD (report)\n", kind,
                  ratio);
    } else {
      std::printf("bench jpeg_%s_640x480_q90: ratio %.2f (target <= 1.0) %s\n", kind, ratio,
                  ratio <= 1.0 ? "ok" : "short");
    }
  }
  if (!simd) {
    ReportWorkMemory(Layout::kGrey, "grey");
    ReportWorkMemory(Layout::kH2V2, "h2v2");
    ReportAgainstPeerSimd();
  }
  benchmark::Shutdown();
  return 0;
}
