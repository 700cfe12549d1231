// The settings lookups (profile/value_lookup.h).
#include "profile/value_lookup.h"

#include <cctype>
#include <cstring>

#include "profile/table.h"

namespace llc {
namespace {

const ProfileSection* Table(LLCProfileHandle h) { return reinterpret_cast<const ProfileSection*>(h); }

// A table for one lookup: the caller's handle, or a file loaded (and released
// again) for this lookup only.
class LookupSource {
 public:
  LookupSource(LLCProfileHandle handle, const char* fileName, int encrypted, const uint8_t* keyData) {
    if (handle != nullptr) {
      table_ = Table(handle);
    } else if (fileName != nullptr) {
      LLCErrorTriple dropped{};
      loaded_ = ProfileLoad(fileName, encrypted, keyData, &dropped);
      table_ = loaded_;
    }
  }
  LookupSource(const LookupSource&) = delete;
  LookupSource& operator=(const LookupSource&) = delete;
  ~LookupSource() { ProfileFreeTable(loaded_); }
  const ProfileKey* Find(const char* section, const char* key) const {
    return table_ != nullptr ? ProfileFindKey(table_, section, key) : nullptr;
  }

 private:
  const ProfileSection* table_ = nullptr;
  ProfileSection* loaded_ = nullptr;
};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The integer a value stands for, or the default (see the header comment of
// LLC_GetPrivateProfileInt in the docs): decimal modulo 2^32 first; a zero
// result gives way to hexadecimal after "0x" (saturating at 2147483647), to
// 0 for a value that begins with "0", and to the default otherwise.
int32_t ToInt(const char* v, int32_t defaultValue) {
  const char* p = v;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) n = 0u - n;
  if (n != 0) return static_cast<int32_t>(n);
  if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    uint32_t h = 0;
    for (const char* q = v + 2; IsHexDigit(*q); ++q) {
      h = h * 16u + static_cast<uint32_t>(HexDigit(*q));
      if (h > 0x7FFFFFFFu) return 0x7FFFFFFF;
    }
    return static_cast<int32_t>(h);
  }
  if (v[0] == '0') return 0;
  return defaultValue;
}

// Copies `s` into buffer as far as it fits, NUL-filling the rest.
void CopyOut(const char* s, std::size_t length, char* buffer, uint32_t size) {
  std::size_t n = length < size - 1u ? length : size - 1u;
  std::memcpy(buffer, s, n);
  std::memset(buffer + n, 0, size - n);
}

}  // namespace

int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue, const char* fileName,
                      int encrypted, const uint8_t* keyData, LLCProfileHandle handle) {
  if (section == nullptr || key == nullptr) return defaultValue;
  LookupSource source(handle, fileName, encrypted, keyData);
  const ProfileKey* k = source.Find(section, key);
  return k != nullptr ? ToInt(k->value, defaultValue) : defaultValue;
}

int32_t ProfileGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                         uint32_t size, const char* fileName, int encrypted, const uint8_t* keyData,
                         LLCProfileHandle handle) {
  // A caller without a buffer gets the answer's length only.
  if (buffer == nullptr) size = 0;
  const ProfileKey* k = nullptr;
  if (section != nullptr && key != nullptr) {
    LookupSource source(handle, fileName, encrypted, keyData);
    k = source.Find(section, key);
    if (k != nullptr) {
      std::size_t length = std::strlen(k->value);
      if (size == 0) return 0;
      CopyOut(k->value, length, buffer, size);
      return static_cast<int32_t>(length < size ? length : size - 1u);
    }
  }
  const char* d = defaultValue != nullptr ? defaultValue : "";
  std::size_t length = std::strlen(d);
  if (size != 0) CopyOut(d, length, buffer, size);
  return static_cast<int32_t>(length);
}

}  // namespace llc
