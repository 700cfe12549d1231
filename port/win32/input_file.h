// Windows: the programs' input reading, error words and environment (see
// port/input_file.h). Header only.
#ifndef LLC_PORT_WIN32_INPUT_FILE_H_
#define LLC_PORT_WIN32_INPUT_FILE_H_

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace llc::port {

constexpr int kInputNotRegular = -1;
constexpr int kInputTooBig = -2;

namespace input_detail {
// A binary C stream over the open handle `h` (the stream owns it then; on
// failure it is closed): 0, or the error.
inline int StreamOf(HANDLE h, int flags, const char* mode, std::FILE** out) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return static_cast<int>(ERROR_INVALID_HANDLE);
  }
  *out = _fdopen(fd, mode);
  if (*out == nullptr) {
    _close(fd);
    return static_cast<int>(ERROR_INVALID_HANDLE);
  }
  return 0;
}
}  // namespace input_detail

inline int ReadInputFile(const char* path, std::size_t max, std::string* out) {
  out->clear();
  char buf[65536];
  if (std::strcmp(path, "-") == 0) {
    _setmode(_fileno(stdin), _O_BINARY);
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
      if (out->size() + n > max) return kInputTooBig;
      out->append(buf, n);
    }
    return std::ferror(stdin) ? static_cast<int>(ERROR_READ_FAULT) : 0;
  }
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  int rc = 0;
  if (GetFileType(h) != FILE_TYPE_DISK) rc = kInputNotRegular;
  while (rc == 0) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      rc = static_cast<int>(GetLastError());
    } else if (got == 0) {
      break;
    } else if (out->size() + got > max) {
      rc = kInputTooBig;
    } else {
      out->append(buf, got);
    }
  }
  CloseHandle(h);
  return rc;
}

// A regular file opened to be read as a stream, sharing delete as well, so
// that a writer can still rename or remove it (rotating its generation
// files) while it is read.
inline int OpenInputStream(const char* path, std::FILE** out, uint64_t* size) {
  // The wide call, as the C runtime's fopen makes it: it takes paths longer
  // than MAX_PATH where the system allows them.
  const int chars = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (chars <= 0) return static_cast<int>(GetLastError());
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), chars);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  LARGE_INTEGER length{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) {
    CloseHandle(h);
    return kInputNotRegular;
  }
  if (const int rc = input_detail::StreamOf(h, _O_RDONLY, "rb", out); rc != 0) return rc;
  *size = static_cast<uint64_t>(length.QuadPart);
  return 0;
}

inline std::string SystemMessage(int error) {
  if (error == kInputNotRegular) return "not a regular file";
  if (error == kInputTooBig) return "too big";
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = '\0';
  if (n == 0) std::snprintf(text, sizeof text, "error %d", error);
  return text;
}

inline int SetEnvironment(const char* name, const char* value) { return _putenv_s(name, value) == 0 ? 0 : EINVAL; }

}  // namespace llc::port

#endif  // LLC_PORT_WIN32_INPUT_FILE_H_
