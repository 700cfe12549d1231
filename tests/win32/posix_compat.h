// Test programs only, 32-bit Windows build: the few POSIX calls that the
// tests use to set up their surroundings (environment variables, temporary
// directories), over the C runtime. The build includes this header ahead of
// every test source, so the tests read the same on both platforms.
#ifndef LLC_TESTS_WIN32_POSIX_COMPAT_H_
#define LLC_TESTS_WIN32_POSIX_COMPAT_H_

#if defined(_WIN32)

#include <direct.h>
#include <errno.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

// Sets a variable of the runtime's environment (the one getenv reads). The
// runtime cannot hold an empty value: setting "" removes the variable.
static inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != NULL) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

static inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Replaces the trailing "XXXXXX" with a fresh name and makes that directory.
static inline char* mkdtemp(char* tmpl) {
  size_t n = strlen(tmpl);
  if (n < 6 || strcmp(tmpl + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return NULL;
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned long v = (unsigned long)GetCurrentProcessId() * 2654435761u ^
                      (unsigned long)GetTickCount() ^ (unsigned long)InterlockedIncrement(&counter) * 40503u;
    for (size_t i = 0; i < 6; ++i) {
      tmpl[n - 6 + i] = kChars[v % 36];
      v = v / 36 + 7919u * (i + 1);
    }
    if (_mkdir(tmpl) == 0) return tmpl;
    if (errno != EEXIST) return NULL;
  }
  return NULL;
}

#ifdef __cplusplus
// mkdir with a mode, as POSIX has it; Windows directories have no mode bits.
static inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }
#endif

#endif  // _WIN32
#endif  // LLC_TESTS_WIN32_POSIX_COMPAT_H_
