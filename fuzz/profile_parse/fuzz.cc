// libFuzzer target: the settings parser over arbitrary text. Builds the
// table, looks a few names up in it, walks the same text and releases it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "profile/table.h"

namespace {

// Checks what a walk reports against the text it was given.
class Checker final : public llc::ProfileParseEvents {
 public:
  bool Section(std::string_view name) override { return Check(name); }
  bool Key(std::string_view name, std::string_view value, bool) override { return Check(name) && Check(value); }
  bool Skipped(std::string_view line) override { return Check(line); }

 private:
  static bool Check(std::string_view s) {
    if (s.size() > 256 || std::memchr(s.data(), '\r', s.size()) != nullptr) __builtin_trap();
    return true;
  }
};

bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  llc::ProfileText text{const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  llc::ProfileBuildState state{};
  LLCErrorTriple error{};
  if (llc::ProfileParse(&text, &state, &error) != llc::kParseOk) __builtin_trap();
  for (const llc::ProfileSection* s = state.firstSection; s != nullptr; s = s->next) {
    // Keys of the first section of a name are found by their own names.
    bool first = true;
    for (const llc::ProfileSection* t = state.firstSection; t != s && first; t = t->next)
      first = !SameName(t->name, s->name);
    for (const llc::ProfileKey* k = s->firstKey; k != nullptr; k = k->next) {
      const llc::ProfileKey* found = llc::ProfileFindKey(state.firstSection, s->name, k->name);
      if ((first && found == nullptr) || std::strlen(k->value) > 255) __builtin_trap();
    }
  }
  llc::ProfileFindKey(state.firstSection, "", "");
  llc::ProfileFreeTable(state.firstSection);
  Checker checker;
  llc::ProfileWalk(std::span<const uint8_t>(data, size), &checker);
  return 0;
}
