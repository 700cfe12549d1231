// For the programs of the kit (tools, tests): puts standard output in binary
// mode, so that bytes written there reach the file or pipe unchanged. The
// Windows C runtime writes text by default and turns every LF into CR LF,
// which corrupts a file's bytes passed through standard output; POSIX has
// no text mode, so there is nothing to do there.
#ifndef LLC_PORT_BINARY_STDOUT_H_
#define LLC_PORT_BINARY_STDOUT_H_

#if defined(_WIN32)
#include "port/win32/binary_stdout.h"
#else
namespace llc::port {
inline void SetStdoutBinary() {}
}  // namespace llc::port
#endif

#endif  // LLC_PORT_BINARY_STDOUT_H_
