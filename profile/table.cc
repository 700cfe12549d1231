// Building, searching and releasing the table of sections and keys. Every
// node and string comes from LLCMAlloc and goes back through LLCSafeFree.
#include "profile/table.h"

#include <cctype>
#include <cstring>

#include "llc/memory.h"
#include "profile/parser.h"

namespace llc {
namespace {

// Caller names are folded in buffers of this size (259 characters and a NUL).
constexpr std::size_t kLookupNameMax = 259;

char Fold(char c) {
  int u = static_cast<unsigned char>(c);
  return std::isupper(u) ? static_cast<char>(std::tolower(u)) : c;
}

// True when `stored` folds to `folded`.
bool FoldedEquals(const char* stored, std::string_view folded) {
  std::size_t i = 0;
  for (; i < folded.size(); ++i) {
    if (stored[i] == '\0' || Fold(stored[i]) != folded[i]) return false;
  }
  return stored[i] == '\0';
}

// A copy of `s` with its NUL, exactly s.size() + 1 bytes, or null.
char* CopyString(std::string_view s) {
  auto* p = static_cast<char*>(LLCMAlloc(static_cast<uint32_t>(s.size() + 1)));
  if (p == nullptr) return nullptr;
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

void FailNode(LLCErrorTriple* error, uint32_t detail, uint32_t position) {
  ProfileSetError(error, LLC_E_MEMORY, detail, position);
}

// Runs the parse steps over every logical line and tells `events`.
void WalkLines(std::span<const uint8_t> text, ProfileParseEvents* events) {
  std::size_t pos = 0;
  ProfileLine line;
  bool inSection = false;
  while (ProfileReadLine(text, &pos, &line)) {
    std::string_view trimmed = ProfileTrim(line.view());
    ProfileLineInfo info = ProfileClassifyLine(trimmed);
    bool go = true;
    switch (info.kind) {
      case ProfileLineKind::kSection:
        inSection = true;
        go = events->Section(info.name);
        break;
      case ProfileLineKind::kKey:
        go = events->Key(info.name, info.value, !inSection);
        break;
      case ProfileLineKind::kOther:
        go = events->Skipped(trimmed);
        break;
    }
    if (!go) return;
  }
}

// Hands each line the parser sees to the caller's function.
class LineForwarder final : public ProfileParseEvents {
 public:
  LineForwarder(LLCProfileLineFunc func, void* context) : func_(func), context_(context) {}
  bool Section(std::string_view name) override { return Call(LLC_PROFILE_LINE_SECTION, name, nullptr); }
  bool Key(std::string_view name, std::string_view value, bool beforeAnySection) override {
    return Call(beforeAnySection ? LLC_PROFILE_LINE_ORPHAN : LLC_PROFILE_LINE_KEY, name, &value);
  }
  bool Skipped(std::string_view line) override { return Call(LLC_PROFILE_LINE_SKIPPED, line, nullptr); }

 private:
  bool Call(int32_t kind, std::string_view name, const std::string_view* value) {
    return func_(context_, kind, name.data(), static_cast<uint32_t>(name.size()),
                 value != nullptr ? value->data() : nullptr,
                 value != nullptr ? static_cast<uint32_t>(value->size()) : 0) != 0;
  }
  LLCProfileLineFunc func_;
  void* context_;
};

// Appends nodes to a ProfileBuildState as the lines arrive.
class TableBuilder final : public ProfileParseEvents {
 public:
  TableBuilder(ProfileBuildState* state, LLCErrorTriple* error) : state_(state), error_(error) {}
  int result() const { return result_; }

  bool Section(std::string_view name) override {
    ProfileSection* s = ProfileNewSection(name, error_);
    if (s == nullptr) {
      result_ = kParseSectionFailed;
      return false;
    }
    if (state_->lastSection != nullptr) {
      state_->lastSection->next = s;
    } else {
      state_->firstSection = s;
    }
    state_->lastSection = s;
    state_->firstKey = nullptr;
    state_->lastKey = nullptr;
    return true;
  }

  bool Key(std::string_view name, std::string_view value, bool beforeAnySection) override {
    if (beforeAnySection) return true;
    ProfileKey* k = ProfileNewKey(name, value, error_);
    if (k == nullptr) {
      result_ = kParseKeyFailed;
      return false;
    }
    if (state_->lastKey != nullptr) {
      state_->lastKey->next = k;
    } else {
      state_->firstKey = k;
      state_->lastSection->firstKey = k;
    }
    state_->lastKey = k;
    return true;
  }

  bool Skipped(std::string_view) override { return true; }

 private:
  ProfileBuildState* state_;
  LLCErrorTriple* error_;
  int result_ = kParseOk;
};

void FreeKeys(ProfileKey* k) {
  while (k != nullptr) {
    ProfileKey* next = k->next;
    LLCSafeFree(k->name);
    LLCSafeFree(k->value);
    LLCSafeFree(k);
    k = next;
  }
}

}  // namespace

ProfileSection* ProfileNewSection(std::string_view name, LLCErrorTriple* error) {
  auto* s = static_cast<ProfileSection*>(LLCMAlloc(sizeof(ProfileSection)));
  char* n = s != nullptr ? CopyString(name) : nullptr;
  if (n == nullptr) {
    FailNode(error, sizeof(ProfileSection), kPosNewSection | (s != nullptr ? 1u : 0u));
    LLCSafeFree(s);
    return nullptr;
  }
  s->name = n;
  s->firstKey = nullptr;
  s->next = nullptr;
  return s;
}

ProfileKey* ProfileNewKey(std::string_view name, std::string_view value, LLCErrorTriple* error) {
  auto* k = static_cast<ProfileKey*>(LLCMAlloc(sizeof(ProfileKey)));
  char* n = k != nullptr ? CopyString(name) : nullptr;
  char* v = n != nullptr ? CopyString(value) : nullptr;
  if (v == nullptr) {
    uint32_t parts = (k != nullptr ? 1u : 0u) | (n != nullptr ? 2u : 0u);
    FailNode(error, sizeof(ProfileKey), kPosNewKey | parts);
    LLCSafeFree(n);
    LLCSafeFree(k);
    return nullptr;
  }
  k->name = n;
  k->value = v;
  k->next = nullptr;
  return k;
}

int ProfileParse(const ProfileText* text, ProfileBuildState* state, LLCErrorTriple* error) {
  TableBuilder builder(state, error);
  WalkLines(std::span<const uint8_t>(text->text, text->length), &builder);
  return builder.result();
}

void ProfileWalk(std::span<const uint8_t> text, ProfileParseEvents* events) { WalkLines(text, events); }

void ProfileWalkToCaller(std::span<const uint8_t> text, LLCProfileLineFunc func, void* context) {
  LineForwarder forwarder(func, context);
  WalkLines(text, &forwarder);
}

ProfileSection* ProfileLoad(const char* name, int encrypted, const uint8_t* keyData, LLCErrorTriple* error) {
  ProfilePath path;
  if (!ProfileResolvePath(name, &path)) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosOpen);
    return nullptr;
  }
  ProfileText* text = ProfileReadFile(path.text, encrypted, keyData, error);
  if (text == nullptr) return nullptr;
  ProfileSection* table = ProfileBuildTable(text, error);
  ProfileFreeText(text);
  return table;
}

ProfileSection* ProfileBuildTable(const ProfileText* text, LLCErrorTriple* error) {
  ProfileBuildState state{};
  if (ProfileParse(text, &state, error) != kParseOk) {
    ProfileFreeTable(state.firstSection);
    return nullptr;
  }
  return state.firstSection;
}

std::string_view ProfileLowerCopy(std::string_view s, char* out) {
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = Fold(s[i]);
  out[s.size()] = '\0';
  return std::string_view(out, s.size());
}

const ProfileKey* ProfileFindSection(const ProfileSection* handle, std::string_view folded) {
  for (const ProfileSection* s = handle; s != nullptr; s = s->next) {
    if (FoldedEquals(s->name, folded)) return s->firstKey;
  }
  return nullptr;
}

const ProfileKey* ProfileFindKey(const ProfileSection* handle, const char* section, const char* key) {
  // No stored name is longer than 255 characters, so a longer query cannot
  // match.
  std::string_view s = ProfileTrim(std::string_view(section, std::strlen(section)));
  std::string_view k = ProfileTrim(std::string_view(key, std::strlen(key)));
  if (s.size() > kLookupNameMax || k.size() > kLookupNameMax) return nullptr;
  char sectionBuf[kLookupNameMax + 1];
  char keyBuf[kLookupNameMax + 1];
  std::string_view fs = ProfileLowerCopy(s, sectionBuf);
  std::string_view fk = ProfileLowerCopy(k, keyBuf);
  for (const ProfileKey* p = ProfileFindSection(handle, fs); p != nullptr; p = p->next) {
    if (FoldedEquals(p->name, fk)) return p;
  }
  return nullptr;
}

void ProfileFreeTable(ProfileSection* handle) {
  while (handle != nullptr) {
    ProfileSection* next = handle->next;
    LLCSafeFree(handle->name);
    FreeKeys(handle->firstKey);
    LLCSafeFree(handle);
    handle = next;
  }
}

}  // namespace llc
