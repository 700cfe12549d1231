// Test programs only, Windows: runs another program of the build as a child
// process with its standard output and error going to files, then waits for
// it or ends it. Used where the POSIX tests fork and exec a tool or hand a
// command line to the shell; this needs no shell, so no quoting rules of
// cmd.exe and one process start fewer under Wine.
#ifndef LLC_TESTS_WIN32_CHILD_PROCESS_H_
#define LLC_TESTS_WIN32_CHILD_PROCESS_H_

#if defined(_WIN32)

#include <windows.h>

#include <string>

namespace llc::testing {

// The full path of the program `name` in the directory of the running test
// program (the Windows build puts every program and llc.dll in one place).
inline std::string SiblingProgram(const char* name) {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

// One child process; ended (if still running) and closed on destruction.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (process_ != nullptr) {
      Terminate();
      CloseHandle(process_);
    }
  }

  // Starts `commandLine` (program first, as CreateProcess takes it) with
  // standard output and error written to the files `out` and `err` (made
  // anew; readable and writable by others meanwhile) and no input.
  bool Start(const std::string& commandLine, const std::string& out, const std::string& err) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE o = CreateFileA(out.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE e = CreateFileA(err.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = CreateFileA("NUL", GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    bool started = false;
    if (o != INVALID_HANDLE_VALUE && e != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE) {
      STARTUPINFOA si{};
      si.cb = sizeof si;
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = in;
      si.hStdOutput = o;
      si.hStdError = e;
      PROCESS_INFORMATION pi{};
      std::string line = commandLine;  // CreateProcessA may write into it
      started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != 0;
      if (started) {
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
      }
    }
    for (HANDLE h : {o, e, in}) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    return started;
  }

  // Waits for the child to end; its exit code (-1 when there is no child).
  int Wait() {
    if (process_ == nullptr) return -1;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
  }

  // Ends the child at once (as SIGTERM ends a tool that has no handler for
  // it) and waits until it is gone.
  void Terminate() {
    if (process_ == nullptr) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }

 private:
  HANDLE process_ = nullptr;
};

}  // namespace llc::testing

#endif  // _WIN32
#endif  // LLC_TESTS_WIN32_CHILD_PROCESS_H_
