// What kind of file a path names, without following a final link: callers
// that remove a file they failed to write use it to leave devices and links
// alone.
#include <sys/stat.h>

#include "port/port.h"

namespace llc::port {

bool FileIsRegular(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace llc::port
