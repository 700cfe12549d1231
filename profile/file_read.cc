// Path resolution and reading of settings files, plain or encrypted, into a
// ProfileText (profile/file_read.h). Files are opened for each load and closed again; nothing is
// kept between calls.
#include "profile/file_read.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "base/heap.h"
#include "llc/memory.h"
#include "port/port.h"
#include "profile/container.h"

namespace llc {
namespace {

// Without the NUL, which takes the last of the 260 characters in ProfilePath.
constexpr std::size_t kMaxPath = 259;

// Both characters count on every platform, whichever one port::kPathSeparator is.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Hands the caller a text's bytes (null for no text) and releases the record.
void* TakeText(ProfileText* text, uint32_t* length) {
  // *length stays untouched here; the error record was filled by whoever returned null.
  if (text == nullptr) return nullptr;
  void* bytes = text->text;
  *length = text->length;
  // Detached first, so that ProfileFreeText releases the record and not the bytes being returned.
  text->text = nullptr;
  ProfileFreeText(text);
  return bytes;
}

}  // namespace

bool ProfileResolvePath(const char* name, ProfilePath* path) {
  path->text[0] = '\0';
  // Looks at 260 characters at most: a longer name yields 260, which the next line refuses,
  // without a scan to its end.
  std::string_view n(name, strnlen(name, kMaxPath + 1));
  if (n.size() > kMaxPath) return false;
  std::string_view dir;
  if (n.find_first_of("/\\") == std::string_view::npos) {
    const char* windir = port::GetEnv("windir");
    // An overlong directory is cut at 260 characters, still enough to exceed the limit below, so
    // it is refused and never used in shortened form.
    if (windir != nullptr) dir = std::string_view(windir, strnlen(windir, kMaxPath + 1));
  }
  // "/etc" needs a separator before the name, "/etc/" does not. An empty directory gets none, as
  // that would turn a relative name into one at the root.
  bool join = !dir.empty() && !IsSeparator(dir.back());
  std::size_t total = dir.size() + (join ? 1 : 0) + n.size();
  // Tested before anything is copied: for the name "app.ini" a directory of 251 characters just
  // fits (251 + 1 + 7 = 259).
  if (total > kMaxPath) return false;
  char* out = path->text;
  if (!dir.empty()) {
    std::memcpy(out, dir.data(), dir.size());
    out += dir.size();
  }
  if (join) *out++ = port::kPathSeparator;
  std::memcpy(out, n.data(), n.size());
  out[n.size()] = '\0';
  return true;
}

ProfileText* ProfileReadFile(const char* path, int encrypted, const uint8_t* keyData, LLCErrorTriple* error) {
  int err = 0;
  port::FileHandle f = port::FileOpenRead(path, &err);
  if (f == port::kInvalidFile) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosOpen);
    return nullptr;
  }
  uint64_t size64 = 0;
  // An empty file stops here, which keeps the promise of at least one byte that
  // ProfileTextFromImage needs.
  if (port::FileSize(f, &size64) != 0 || size64 == 0) {
    port::FileClose(f);
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosSize);
    return nullptr;
  }
  // The heap takes 32-bit sizes and the keystream needs 16 bytes more: a
  // bigger file is reported as a buffer that cannot be had.
  if (size64 > 0xFFFFFFFFu - 16) {
    port::FileClose(f);
    // The real size may not fit the 32-bit detail, so the largest value stands in its place.
    ProfileSetError(error, LLC_E_MEMORY, 0xFFFFFFFFu, kPosFileBuffer);
    return nullptr;
  }
  uint32_t size = static_cast<uint32_t>(size64);
  // The block frees itself on every early return below, but the file handle does not and must be
  // closed by hand on each path.
  HeapBlock buffer(LLCMAlloc(size));
  if (!buffer) {
    port::FileClose(f);
    ProfileSetError(error, LLC_E_MEMORY, size, kPosFileBuffer);
    return nullptr;
  }
  std::memset(buffer.get(), 0, size);
  std::size_t got = 0;  // a short read leaves zeros behind
  if (port::FileRead(f, buffer.get(), size, 0, &got) != 0) {
    port::FileClose(f);
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosRead);
    return nullptr;
  }
  if (port::FileClose(f) != 0) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosClose);
    return nullptr;
  }
  // The file is closed by now; from here on only memory is involved, and ownership of the buffer
  // passes along.
  return ProfileTextFromImage(std::move(buffer), size, encrypted, keyData, error);
}

ProfileText* ProfileTextFromImage(HeapBlock image, uint32_t size, int encrypted, const uint8_t* keyData,
                                  LLCErrorTriple* error) {
  uint32_t length = size;
  if (encrypted != 0) {
    // The text is left at the start of the same block and `length` is lowered to its size, 36 for
    // a format 1 file of 68 bytes.
    if (!ProfileOpenContainer(image.as<uint8_t>(), size, keyData, &length, error)) return nullptr;
  }
  auto* text = static_cast<ProfileText*>(LLCMAlloc(sizeof(ProfileText)));
  if (text == nullptr) {
    ProfileSetError(error, LLC_E_MEMORY, sizeof(ProfileText), kPosTextRecord);
    return nullptr;
  }
  // Ownership moves only once the record exists; until then a failure lets HeapBlock free the
  // image.
  text->text = static_cast<uint8_t*>(image.release());
  text->length = length;
  return text;
}

void ProfileFreeText(ProfileText* text) {
  if (text == nullptr) return;
  // The text goes first, since its pointer is read from the record.
  LLCSafeFree(text->text);
  LLCSafeFree(text);
}

uint32_t ProfileCopyResolvedPath(const char* fileName, char* path, uint32_t size) {
  ProfilePath resolved;
  if (!ProfileResolvePath(fileName, &resolved)) return LLC_E_INVALID;
  const std::size_t n = std::strlen(resolved.text);
  // Equality fails too, because the NUL needs a byte: a path of 12 characters takes a `size` of
  // 13.
  if (n >= size) return LLC_E_INVALID;
  std::memcpy(path, resolved.text, n + 1);
  return LLC_OK;
}

void* ProfileReadNamedText(const char* fileName, int encrypted, const uint8_t* keyData, uint32_t* length,
                           LLCErrorTriple* error) {
  ProfilePath path;
  if (!ProfileResolvePath(fileName, &path)) {
    // A name that does not resolve looks to the caller like a file that cannot be opened.
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosOpen);
    return nullptr;
  }
  return TakeText(ProfileReadFile(path.text, encrypted, keyData, error), length);
}

void* ProfileOpenImageCopy(const void* image, uint32_t size, int encrypted, const uint8_t* keyData,
                           uint32_t* length, LLCErrorTriple* error) {
  // The same size limit as for files. A larger image skips the allocation and lands in the failure
  // branch below as memory that cannot be had.
  HeapBlock copy(size <= 0xFFFFFFFFu - 16 ? LLCMAlloc(size) : nullptr);
  if (!copy) {
    ProfileSetError(error, LLC_E_MEMORY, size, kPosFileBuffer);
    return nullptr;
  }
  std::memcpy(copy.get(), image, size);
  // The copy is handed on, since opening a container works inside the block and the result becomes
  // the caller's own.
  return TakeText(ProfileTextFromImage(std::move(copy), size, encrypted, keyData, error), length);
}

}  // namespace llc
