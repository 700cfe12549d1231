// Exports beyond the lookups, for the programs that write and inspect
// settings files: sealing a container, the path a file name stands for,
// reading a file's text, and walking a text as the parser sees it.
#include <cstring>

#include "base/heap.h"
#include "llc/memory.h"
#include "llc/profile.h"
#include "profile/container.h"
#include "profile/table.h"
#include "profile/text.h"

namespace llc {
namespace {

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

}  // namespace
}  // namespace llc

extern "C" {

LLC_API uint32_t LLC_SealPrivateProfile(const void* text, uint32_t length, const uint8_t* keyData,
                                        void* container, uint32_t containerSize, LLCErrorTriple* errorTriple) {
  if (errorTriple == nullptr) return LLC_E_INVALID;
  if (text == nullptr || container == nullptr || length == 0 ||
      length > 0xFFFFFFFFu - 16 - llc::kContainerHeaderBytes ||
      containerSize < length + llc::kContainerHeaderBytes) {
    llc::ProfileSetError(errorTriple, LLC_E_INVALID, 0, 0);
    return LLC_E_INVALID;
  }
  if (!llc::ProfileSealContainer(static_cast<const uint8_t*>(text), length, keyData,
                                 static_cast<uint8_t*>(container), errorTriple))
    return errorTriple->code;
  return LLC_OK;
}

LLC_API uint32_t LLC_ResolvePrivateProfilePath(const char* fileName, char* path, uint32_t size) {
  if (path != nullptr && size > 0) path[0] = '\0';
  llc::ProfilePath resolved;
  if (fileName == nullptr || path == nullptr || !llc::ProfileResolvePath(fileName, &resolved)) return LLC_E_INVALID;
  const std::size_t n = std::strlen(resolved.text);
  if (n >= size) return LLC_E_INVALID;
  std::memcpy(path, resolved.text, n + 1);
  return LLC_OK;
}

LLC_API void* LLC_ReadPrivateProfileText(const char* fileName, int32_t encrypted, const uint8_t* keyData,
                                         uint32_t* length, LLCErrorTriple* errorTriple) {
  if (fileName == nullptr || length == nullptr || errorTriple == nullptr) return nullptr;
  llc::ProfilePath path;
  if (!llc::ProfileResolvePath(fileName, &path)) {
    llc::ProfileSetError(errorTriple, LLC_E_SETTINGS_FILE, llc::kDetailFile, llc::kPosOpen);
    return nullptr;
  }
  llc::ProfileText* text = llc::ProfileReadFile(path.text, encrypted, keyData, errorTriple);
  if (text == nullptr) return nullptr;
  void* bytes = text->text;
  *length = text->length;
  text->text = nullptr;
  llc::ProfileFreeText(text);
  return bytes;
}

LLC_API uint32_t LLC_WalkPrivateProfile(const void* text, uint32_t length, LLCProfileLineFunc func,
                                        void* context) {
  if (func == nullptr || (text == nullptr && length != 0)) return LLC_E_INVALID;
  llc::LineForwarder forwarder(func, context);
  llc::ProfileWalk(std::span<const uint8_t>(static_cast<const uint8_t*>(text), length), &forwarder);
  return LLC_OK;
}

}  // extern "C"
