// Tests and benchmarks only: a scratch directory of their own, made fresh
// in the system's temporary directory (TMPDIR or /tmp; TEMP on Windows)
// with mkdtemp (so that programs running at the same time never
// share one) and removed with everything in it when the scope ends. The
// 32-bit Windows build of the tests gets mkdtemp from
// tests/win32/posix_compat.h.
#ifndef LLC_TESTS_SUPPORT_TEMP_DIR_H_
#define LLC_TESTS_SUPPORT_TEMP_DIR_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace llc::testing {

class ScopedTempDir {
 public:
  // Makes <temporary directory>/<prefix>_XXXXXX, with '/' separators. A test
  // cannot go on without its directory, so a failure ends the program with
  // the reason.
  explicit ScopedTempDir(std::string_view prefix = "llc") {
    std::error_code error;
    std::string base = std::filesystem::temp_directory_path(error).generic_string();
    if (error || base.empty()) base = "/tmp";
    if (base.back() == '/') base.pop_back();
    std::string tmpl = base + "/" + std::string(prefix) + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror(("mkdtemp " + tmpl).c_str());
      std::abort();
    }
    path_ = tmpl;
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory, without a trailing separator.
  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }
  // The path of `name` inside the directory.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace llc::testing

#endif  // LLC_TESTS_SUPPORT_TEMP_DIR_H_
