// Windows: the programs' temporary files (see port/temp_file.h). Header only.
#ifndef LLC_PORT_WIN32_TEMP_FILE_H_
#define LLC_PORT_WIN32_TEMP_FILE_H_

#include <windows.h>

#include <cstdio>
#include <string>

#include "port/win32/input_file.h"

namespace llc::port {

inline std::string TemporaryDirectory() {
  char buf[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buf, buf);
  if (n == 0 || n > MAX_PATH) return ".";
  std::string dir(buf, n);
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

inline int OpenTemporaryFile(const std::string& dir, std::FILE** out) {
  char name[MAX_PATH];
  // Makes an empty file of a new name; it is opened again to be deleted on
  // close, shared with nobody, and refused if something replaced it by a link.
  if (GetTempFileNameA(dir.c_str(), "llc", 0, name) == 0) return static_cast<int>(GetLastError());
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int rc = static_cast<int>(GetLastError());
    DeleteFileA(name);
    return rc;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return kInputNotRegular;
  }
  return input_detail::StreamOf(h, _O_RDWR, "w+b", out);
}

}  // namespace llc::port

#endif  // LLC_PORT_WIN32_TEMP_FILE_H_
