// Throughput of the counter mode and the image scrambler, each beside a peer
// measured in the same run:
//   - AESCounterStream (processor instructions) against OpenSSL's EVP
//     aes-128-ctr and aes-256-ctr, 64 KiB per call;
//   - implementation 0 (portable tables) against OpenSSL with its AES
//     instructions masked off: the block cipher alone (AESCryptBlocks against
//     ECB) and the whole keystream (against CTR, where OpenSSL then runs its
//     bit-sliced SSSE3 code). OpenSSL reads OPENSSL_ia32cap once, when it
//     initialises, so this pair runs in a second copy of this program started
//     with the mask in its environment;
//   - USBTamper_Encrypt plus USBTamper_Decrypt of a 640 x 480 image beside
//     memcpy of the same image.
// Each pair prints "bench NAME: ratio R (target >= T) ok|short".
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "crypto/aes.h"
#include "crypto/aes_counter.h"
#include "llc/aes.h"
#include "llc/tamper.h"

extern char** environ;

namespace {

constexpr uint32_t kStreamBytes = 64 * 1024;
constexpr char kPortableMarker[] = "LLC_BENCH_AES_PORTABLE";
// Clears the AES-NI bit (ECX bit 25 of CPUID leaf 1) of OpenSSL's capability word.
constexpr char kMaskAesNi[] = "OPENSSL_ia32cap=~0x200000000000000";

const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kCounter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                              0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

void OursStream(benchmark::State& state, uint32_t implementation, uint32_t bits) {
  std::vector<uint8_t> out(kStreamBytes);
  for (auto _ : state) {
    int r = implementation == 1
                ? AESCounterStream(bits, kKey, kCounter, out.data(), kStreamBytes)
                : llc::AESCounterStreamWith(0, bits, kKey, kCounter, out.data(), kStreamBytes);
    if (r != 0) state.SkipWithError("AESCounterStream failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}

// The same keystream from OpenSSL: CTR over zeros, the counter set afresh
// for every call as AESCounterStream takes it.
void OpenSslStream(benchmark::State& state, uint32_t bits) {
  const EVP_CIPHER* cipher = bits == 128 ? EVP_aes_128_ctr() : EVP_aes_256_ctr();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey, kCounter);
  std::vector<uint8_t> zeros(kStreamBytes), out(kStreamBytes);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, kCounter);
    if (EVP_EncryptUpdate(ctx, out.data(), &n, zeros.data(), kStreamBytes) != 1)
      state.SkipWithError("EVP_EncryptUpdate failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}

// The block cipher alone: implementation 0 enciphering 64 KiB in one
// AESCryptBlocks call, beside OpenSSL's ECB over the same bytes.
void OursBlocks(benchmark::State& state, uint32_t bits) {
  llc::AESContext ctx;
  llc::AESSetKey(&ctx, kKey, 0, bits, 0);
  std::vector<uint8_t> in(kStreamBytes, 0x3C), out(kStreamBytes);
  for (auto _ : state) {
    if (llc::AESCryptBlocks(&ctx, out.data(), in.data(), kStreamBytes) != 0)
      state.SkipWithError("AESCryptBlocks failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}

void OpenSslBlocks(benchmark::State& state, uint32_t bits) {
  const EVP_CIPHER* cipher = bits == 128 ? EVP_aes_128_ecb() : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<uint8_t> in(kStreamBytes, 0x3C), out(kStreamBytes);
  for (auto _ : state) {
    int n = 0;
    if (EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), kStreamBytes) != 1)
      state.SkipWithError("EVP_EncryptUpdate failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}

constexpr int kWidth = 640, kHeight = 480, kImageBytes = kWidth * kHeight;

void TamperRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> image(kImageBytes), scrambled(kImageBytes), back(kImageBytes);
  for (int i = 0; i < kImageBytes; ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  for (auto _ : state) {
    USBTamper_Encrypt(image.data(), kWidth, kHeight, 1, 0x5A, 0x13, 3, scrambled.data());
    USBTamper_Decrypt(scrambled.data(), kWidth, kHeight, 1, 0x5A, 0x13, 3, back.data());
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
  if (back != image) state.SkipWithError("round trip lost the image");
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> image(kImageBytes, 1), copy(kImageBytes);
  for (auto _ : state) {
    std::memcpy(copy.data(), image.data(), kImageBytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageBytes);
}

// Keeps the median bytes per second of every benchmark, by name. Each runs
// several times (the machine is shared), so one disturbed run does not decide
// a ratio.
constexpr int kRepetitions = 5;

// The name as registered, without the "/repeats:N" that repetitions add.
std::string BaseName(const std::string& name) {
  auto at = name.find("/repeats:");
  return at == std::string::npos ? name : name.substr(0, at);
}

class Recorder : public benchmark::ConsoleReporter {
 public:
  Recorder() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end() && !run.error_occurred && run.run_type == Run::RT_Aggregate &&
          run.aggregate_name == "median")
        rate[BaseName(run.run_name.str())] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rate;
};

template <typename... Args>
void Register(const std::string& name, Args&&... args) {
  benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

void PrintRatio(const Recorder& r, const char* name, const std::string& ours,
                const std::string& peer, double target) {
  auto a = r.rate.find(ours), b = r.rate.find(peer);
  if (a == r.rate.end() || b == r.rate.end() || b->second <= 0) {
    std::printf("bench %s: no result (target >= %.2f) short\n", name, target);
    return;
  }
  const double ratio = a->second / b->second;
  std::printf("bench %s: ratio %.3f (target >= %.2f) %s\n", name, ratio, target,
              ratio >= target ? "ok" : "short");
}

// Runs the portable half in a second copy of this program whose environment
// masks AES-NI from OpenSSL; its Google Benchmark file output, if any, goes
// beside ours with "-portable" in the name.
int RunPortableCopy(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    const std::string out = "--benchmark_out=";
    if (a.rfind(out, 0) == 0) {
      std::string path = a.substr(out.size());
      auto dot = path.rfind('.');
      a = out + (dot == std::string::npos ? path + "-portable" : path.insert(dot, "-portable"));
    }
    args.push_back(a);
  }
  std::vector<char*> av;
  for (auto& a : args) av.push_back(a.data());
  av.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "OPENSSL_ia32cap=", 16) != 0) env.push_back(*e);
  env.push_back(kMaskAesNi);
  env.push_back(std::string(kPortableMarker) + "=1");
  std::vector<char*> ev;
  for (auto& e : env) ev.push_back(e.data());
  ev.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, av.data(), ev.data()) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool portableCopy = std::getenv(kPortableMarker) != nullptr;
  int childStatus = 0;
  if (!portableCopy) childStatus = RunPortableCopy(argc, argv);

  Recorder recorder;
  benchmark::Initialize(&argc, argv);
  if (portableCopy) {
    for (uint32_t bits : {128u, 256u}) {
      const std::string b = std::to_string(bits);
      Register("Portable/AESCryptBlocks/" + b, OursBlocks, bits);
      Register("Portable/OpenSSL_masked/aes-" + b + "-ecb", OpenSslBlocks, bits);
      Register("Portable/AESCounterStream/" + b, OursStream, 0, bits);
      Register("Portable/OpenSSL_masked/aes-" + b + "-ctr", OpenSslStream, bits);
    }
    benchmark::RunSpecifiedBenchmarks(&recorder);
    for (const std::string b : {"128", "256"}) {
      PrintRatio(recorder, ("aes_portable_ecb" + b + "_vs_openssl_no_aesni").c_str(),
                 "Portable/AESCryptBlocks/" + b, "Portable/OpenSSL_masked/aes-" + b + "-ecb", 0.6);
      PrintRatio(recorder, ("aes_portable_ctr" + b + "_vs_openssl_no_aesni").c_str(),
                 "Portable/AESCounterStream/" + b, "Portable/OpenSSL_masked/aes-" + b + "-ctr",
                 0.6);
    }
    benchmark::Shutdown();
    return 0;
  }

  if (llc::HardwareAESAvailable()) {
    for (uint32_t bits : {128u, 256u}) {
      const std::string b = std::to_string(bits);
      Register("Hardware/AESCounterStream/" + b, OursStream, 1, bits);
      Register("Hardware/OpenSSL/aes-" + b + "-ctr", OpenSslStream, bits);
    }
  }
  Register("Tamper/EncryptDecrypt/640x480", TamperRoundTrip);
  Register("Tamper/memcpy/640x480", Memcpy);
  benchmark::RunSpecifiedBenchmarks(&recorder);

  if (llc::HardwareAESAvailable()) {
    for (const std::string b : {"128", "256"})
      PrintRatio(recorder, ("aes_hw_ctr" + b + "_vs_openssl").c_str(),
                 "Hardware/AESCounterStream/" + b, "Hardware/OpenSSL/aes-" + b + "-ctr", 0.7);
  } else {
    std::printf("bench aes_hw_ctr_vs_openssl: no AES instructions on this processor\n");
  }
  auto t = recorder.rate.find("Tamper/EncryptDecrypt/640x480");
  auto m = recorder.rate.find("Tamper/memcpy/640x480");
  if (t != recorder.rate.end() && m != recorder.rate.end())
    std::printf("bench tamper_640x480: %.0f MB/s encrypt+decrypt, memcpy %.0f MB/s, ratio %.3f "
                "(report only)\n",
                t->second / 1e6, m->second / 1e6, t->second / m->second);
  benchmark::Shutdown();
  return childStatus;
}
