// Where export and timeline write: standard output, or a file opened so that
// a link or a FIFO planted at its name is refused, never followed. A file
// never looks whole unless it is: on POSIX the output is written to a new
// temporary file beside it and renamed over the name only once all of it
// was written; on Windows a file not written whole is removed.
#ifndef LLC_TOOLS_LLC_TRACE_OUTPUT_H_
#define LLC_TOOLS_LLC_TRACE_OUTPUT_H_

#include <cstdio>
#include <string>
#include <vector>

namespace llc::tool {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();
  // "" or "-": standard output. False with a message when it cannot be made,
  // or when it is one of `inputs` (which emptying it would destroy).
  bool Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error);
  std::FILE* get() const { return file_; }
  // Flushes and closes; false (with a message) when anything was not written.
  // A file is put in place only when it was written whole and `whole` (the
  // command made all of it); else no file is left at the name.
  bool Close(std::string* error, bool whole = true);
  // The commands' forms: the message goes to stderr; Finish returns the
  // command's status, 1 when the output was not all written.
  bool OpenOrSay(const std::string& path, const std::vector<std::string>& inputs);
  int Finish(int status, bool whole = true);

 private:
  void Discard();

  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::string path_;
  std::string temp_;  // POSIX: where the output is written until it is whole
};

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_OUTPUT_H_
