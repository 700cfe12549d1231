// Windows: standard output in binary mode, for the programs (see
// port/binary_stdout.h). Header only: the tools link the library's public
// interface, not its internal objects.
#ifndef LLC_PORT_WIN32_BINARY_STDOUT_H_
#define LLC_PORT_WIN32_BINARY_STDOUT_H_

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace llc::port {

// Flush first: bytes already buffered were meant as text.
inline void SetStdoutBinary() {
  fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace llc::port

#endif  // LLC_PORT_WIN32_BINARY_STDOUT_H_
