// Replays a corpus through the fuzz target without libFuzzer: every file,
// every prefix of it, and a fixed number of deterministic mutations (bit
// flips, byte changes, cuts), so that a sanitizer build exercises the target
// with any compiler.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

// Runs one input from a buffer of exactly its size.
void Run(const std::vector<uint8_t>& input, size_t n) {
  std::vector<uint8_t> exact(input.begin(), input.begin() + static_cast<long>(n));
  LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = 2000;
  int files = 0;
  uint32_t state = 0x9E3779B9u;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    if (arg.rfind("--mutations=", 0) == 0) {
      mutations = std::stoi(arg.substr(12));
      continue;
    }
    DIR* d = opendir(arg.c_str());
    if (d == nullptr) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::vector<uint8_t> seed = ReadFile(arg + "/" + e->d_name);
      if (seed.empty()) continue;
      ++files;
      for (size_t n = 1; n <= seed.size(); ++n) Run(seed, n);
      for (int m = 0; m < mutations; ++m) {
        std::vector<uint8_t> v = seed;
        int edits = 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < edits; ++k) {
          size_t at = next() % v.size();
          switch (next() % 4) {
            case 0: v[at] ^= static_cast<uint8_t>(1u << (next() % 8)); break;
            case 1: v[at] = static_cast<uint8_t>(next() >> 24); break;
            case 2: v[at] = 0xFF; break;
            default: v.resize(at + 1); break;
          }
        }
        Run(v, v.size());
      }
    }
    closedir(d);
  }
  std::printf("replayed %d files with %d mutations each\n", files, mutations);
  return files > 0 ? 0 : 1;
}
