// Trace file paths: composing a directory and a file name into a trace path
// with its extension position, and the names of generation files (the path
// with a two-digit number inserted at the extension position). The platform's
// separator is port::kPathSeparator ('/' here, '\' on Windows). The writer
// and the reader of trace files (trace/reader.h, llc-trace) both use these
// functions, so that they agree on every generation file name.
#ifndef LLC_TRACE_PATH_H_
#define LLC_TRACE_PATH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "llc/trace.h"

namespace llc::trace {

// The longest composed path (separator included).
constexpr size_t kMaxComposedPath = 254;
// The longest generation file name.
constexpr size_t kMaxGenerationName = 259;

// Results of ComposePath.
constexpr int kComposeOk = 0;
constexpr int kComposeMissing = 1;  // directory or name null or empty
constexpr int kComposeTooLong = 2;  // more than kMaxComposedPath characters

// The extension position of `path`, in which the trace file's name (the part
// after the directory, which may itself hold separators) starts at
// `nameStart`: the index of the last dot of the name after its first
// character and behind its last separator, or the path's length when there
// is none. So "sub/.x" has its extension at the dot, ".x" has none.
size_t ExtensionPosition(std::string_view path, size_t nameStart);

// Writes directory + separator (unless the directory ends in one) + name into
// `dest` (its first 256 bytes; the rest of them zero) and the extension
// position into *extPos: the index of the last dot within the name after its
// first character and behind any separator in it, or the path's length when
// the name has no extension. On failure nothing is written.
int ComposePath(const char* directory, const char* name, char (&dest)[LLC_TRACE_PATH_BYTES],
                uint8_t* extPos);

// Generation file name k of `path`: the number ("%02u": two digits, three
// from 100) inserted at extPos (at the end when extPos lies beyond it), e.g.
// /log/trace.bin -> /log/trace01.bin. Writes at most `capacity` bytes, the
// last of them a terminator, and returns the name's whole length, as
// snprintf does: a result of `capacity` or more did not fit.
size_t FormatGenerationName(std::string_view path, size_t extPos, unsigned k, char* out, size_t capacity);

// The writer's generation file name k of `path` (FormatGenerationName).
// False (and `out` empty when capacity > 0) when the name would exceed
// kMaxGenerationName characters or `capacity` bytes with its terminator.
bool GenerationFileName(const char* path, uint8_t extPos, unsigned k, char* out, size_t capacity);

}  // namespace llc::trace

#endif  // LLC_TRACE_PATH_H_
