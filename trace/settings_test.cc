// The trace settings and the per-context calls: what activation copies,
// rings and masks, paths, the info copy-out and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "port/port.h"
#include "status/test_control.h"

namespace llc::test {
namespace {

// A trace path as the library composes it: directory, separator, file name.
std::string Joined(const char* dir, const char* name) { return std::string(dir) + port::kPathSeparator + name; }

using TraceSettings = ControlTest;

// Ignores its arguments; the tests here only compare its address with the pointers the settings
// and the context store.
uint32_t Output(uint32_t, uint32_t, uint32_t, const void*, const void*, uint32_t, uint32_t, uint32_t) {
  return 0;
}

TEST_F(TraceSettings, StoresTheSettingsAndSizesTheRings) {
  LLCTrace_SetIniInfo(&Output, 1, 7, "/var/log", "trace.bin", 3, 100, 0x15, 9, 3, 0);
  // A reference to the live settings, not a copy, so the checks after each later
  // LLCTrace_SetIniInfo call see that call's effect.
  const TraceIniInfo& s = g_traceCtrl.iniInfo;
  EXPECT_EQ(s.iniInfoSet, 1);
  EXPECT_EQ(s.perThreadStatus, 1);
  EXPECT_EQ(s.checkThread, 7u);
  EXPECT_STREQ(s.traceDir, "/var/log");
  EXPECT_STREQ(s.traceName, "trace.bin");
  EXPECT_EQ(std::string(s.tracePath), Joined("/var/log", "trace.bin"));
  // extPos is the index of the dot in the composed path: 8 characters of directory, 1 separator
  // and 5 of "trace" put it at 14.
  EXPECT_EQ(s.extPos, 14);
  EXPECT_EQ(s.generations, 3);
  EXPECT_EQ(s.maxFileBytes, 102400u);
  EXPECT_EQ(s.level, 9u);
  EXPECT_EQ(s.traceMask, 0x15u);
  EXPECT_EQ(s.traceFlags, 3u);
  EXPECT_EQ(s.traceBufferBytes, 102400u);  // ring size 0 takes the maximum file size
  EXPECT_EQ(s.historyBufferBytes, 102400u);
  EXPECT_EQ(s.historyMask, 0xFFFFFFFFu);
  EXPECT_EQ(s.historyFlags, 1u);
  EXPECT_EQ(s.outputFunc, &Output);
  // The first settings call reads the counter frequency when it is still 0; without it the
  // microseconds of every record would be 0.
  EXPECT_NE(g_perfFreq, 0u);

  // A failed composition keeps the old path; null or empty texts keep theirs.
  LLCTrace_SetIniInfo(nullptr, 0, 0, "", nullptr, 0, 1, 1, 0, 0, 8);
  EXPECT_EQ(std::string(s.tracePath), Joined("/var/log", "trace.bin"));
  EXPECT_EQ(s.extPos, 14);
  EXPECT_STREQ(s.traceDir, "/var/log");
  EXPECT_STREQ(s.traceName, "trace.bin");
  // A ring size other than 0 wins over the maximum file size: 8 KiB gives 8192 although the file
  // limit is 1 KiB.
  EXPECT_EQ(s.traceBufferBytes, 8192u);
  // Unlike the texts, the output function has no "keep the old one" case: null replaces it.
  EXPECT_EQ(s.outputFunc, nullptr);

  // The directory field and the composed path are stored independently. These 301 characters are
  // cut to fit traceDir, while the composition fails and leaves tracePath alone, so afterwards the
  // two name different directories.
  std::string longDir = "/" + std::string(300, 'd');
  LLCTrace_SetIniInfo(nullptr, 0, 0, longDir.c_str(), "t", 0, 1, 1, 0, 0, 8);
  EXPECT_EQ(std::strlen(s.traceDir), 259u);  // cut to 259 characters
  EXPECT_EQ(std::string(s.tracePath), Joined("/var/log", "trace.bin"));  // too long to compose
}

TEST_F(TraceSettings, ActivationCopiesTheSettingsIntoTheContext) {
  LLCTrace_SetIniInfo(&Output, 1, 0, "/var/log", "trace.bin", 3, 100, 0x15, 9, 3, 2);
  // With no handle the text becomes the default, so it has to be set before the lookup below
  // activates the context and copies it.
  LLCTrace_SetErrorString(nullptr, "first failure");
  ASSERT_EQ(LLCThrdStat_CreateCtrl(2), LLC_OK);
  Lookup l = Get(0, 0, LLC_THRDSTAT_CREATE);
  ASSERT_EQ(l.result, LLC_OK);
  const TraceContext& c = *l.handle;
  EXPECT_EQ(c.contextFlags, LLC_TRACE_CONTEXT_STORAGE | LLC_TRACE_CONTEXT_LOCK | LLC_TRACE_CONTEXT_ACTIVE);
  EXPECT_EQ(c.outputFunc, &Output);
  // Compares the whole array, including the bytes behind the terminator.
  EXPECT_EQ(std::memcmp(c.filePath, g_traceCtrl.iniInfo.tracePath, sizeof c.filePath), 0);
  EXPECT_EQ(c.extPos, 14);
  EXPECT_EQ(c.generations, 3);
  EXPECT_EQ(c.maxFileBytes, 102400u);
  EXPECT_EQ(c.level, 9u);
  EXPECT_EQ(c.errorTextShown, 0);
  EXPECT_STREQ(c.errorText, "first failure");
  EXPECT_EQ(c.errorTextLen, 13);
  EXPECT_EQ(c.traceBuffer.mask, 0x15u);
  EXPECT_EQ(c.traceBuffer.flags, 3u);
  EXPECT_EQ(c.traceBuffer.size, 2048u);
  // Error text and rings share one block: 512 bytes of text, then 2048 of trace ring, then 2048 of
  // history ring, 4608 bytes in all.
  EXPECT_EQ(c.traceBuffer.data, reinterpret_cast<uint8_t*>(c.errorText) + 512);
  EXPECT_EQ(c.historyBuffer.mask, 0xFFFFFFFFu);
  EXPECT_EQ(c.historyBuffer.flags, 1u);
  EXPECT_EQ(c.historyBuffer.size, 2048u);
  EXPECT_EQ(c.historyBuffer.data, c.traceBuffer.data + 2048);
  EXPECT_EQ(c.traceBuffer.writePos, 0u);

  // Later settings reach only contexts activated afterwards.
  LLCTrace_SetIniInfo(nullptr, 1, 0, "/other", "x.log", 1, 1, 1, 1, 1, 1);
  EXPECT_EQ(c.level, 9u);
  EXPECT_EQ(std::string(c.filePath), Joined("/var/log", "trace.bin"));
}

TEST_F(TraceSettings, MaskZeroGivesNoRingsAndNoHistory) {
  // Mask 0 overrides the ring size: the 4 KiB asked for here would otherwise give two rings of
  // 4096 bytes.
  LoadSettings(1, 0, /*mask=*/0, /*ringKiB=*/4);
  EXPECT_EQ(g_traceCtrl.iniInfo.historyMask, 0u);
  EXPECT_EQ(g_traceCtrl.iniInfo.traceBufferBytes, 0u);
  EXPECT_EQ(g_traceCtrl.iniInfo.historyBufferBytes, 0u);
  ASSERT_EQ(LLCThrdStat_CreateCtrl(1), LLC_OK);
  llc::testing::FailAllocationAfter(0);  // shows the size asked for: 512 alone
  Lookup failed = Get(0, 0, LLC_THRDSTAT_CREATE);
  EXPECT_TRUE(DetailIs(failed.detail, 512, 0, 7, 0));
  // The failure was for one allocation only and left the record usable, so the same lookup now
  // succeeds.
  Lookup l = Get(0, 0, LLC_THRDSTAT_CREATE);
  ASSERT_EQ(l.result, LLC_OK);
  EXPECT_EQ(l.handle->traceBuffer.data, nullptr);
  EXPECT_EQ(l.handle->historyBuffer.data, nullptr);
  EXPECT_EQ(l.handle->traceBuffer.size, 0u);
  EXPECT_EQ(l.handle->historyBuffer.mask, 0u);
}

TEST_F(TraceSettings, RingSizesThatCannotBeAllocatedFailActivation) {
  // 2 x 2 GiB of rings and the text do not fit a 32-bit block.
  LLCTrace_SetIniInfo(nullptr, 1, 0, "/l", "t", 0, 1, 1, 0, 1, 0x200000);
  // One ring of 0x200000 x 1024 = 2^31 bytes still fits its 32-bit size field; only the sum, 2^32
  // + 512, does not.
  ASSERT_EQ(LLCThrdStat_CreateCtrl(1), LLC_OK);
  Lookup l = Get(0, 0, LLC_THRDSTAT_CREATE);
  EXPECT_EQ(l.result, LLC_E_MEMORY);
  // The size reported is the largest 32-bit value, not the sum wrapped around to 512, which would
  // look like a context without rings.
  EXPECT_TRUE(DetailIs(l.detail, 0xFFFFFFFFu, 0, 7, 0));
  EXPECT_FALSE(RecordActive(l.record));
}

// Gives each test an active context of the calling thread. The order matters: activation copies
// the settings, so they are loaded before the lookup that creates the context.
class TraceContextCalls : public ControlTest {
 protected:
  void SetUp() override {
    LLCTrace_SetIniInfo(nullptr, 1, 0, "/var/log", "trace.bin", 2, 64, 0xFF, 5, 1, 4);
    ASSERT_EQ(LLCThrdStat_CreateCtrl(2), LLC_OK);
    Lookup l = Get(0, 0, LLC_THRDSTAT_CREATE);
    ASSERT_EQ(l.result, LLC_OK);
    h = l.handle;
  }
  ThrdStatHandle h = nullptr;
};

TEST_F(TraceContextCalls, SetTraceInfoChangesPathMaskFlagsAndOutput) {
  EXPECT_EQ(LLCTrace_SetTraceInfo(h, &Output, "/tmp", "other.log", 1, 2, 0x21, 3, 6), 0);
  EXPECT_EQ(std::string(h->filePath), Joined("/tmp", "other.log"));
  EXPECT_EQ(h->extPos, 10);
  EXPECT_EQ(h->outputFunc, &Output);
  EXPECT_EQ(h->traceBuffer.mask, 0x21u);
  EXPECT_EQ(h->traceBuffer.flags, 6u);
  EXPECT_EQ(h->historyBuffer.mask, 0xFFFFFFFFu);
  // The ring keeps the 4 KiB it got at activation; the call changes only the trace buffer's mask
  // and flags.
  EXPECT_EQ(h->traceBuffer.size, 4096u);

  // A null handle means the calling thread's record; a failed composition
  // keeps the path.
  EXPECT_EQ(LLCTrace_SetTraceInfo(nullptr, nullptr, nullptr, "x", 0, 0, 0x4, 0, 1), 0);
  // The call returned 0 even though nothing could be composed without a directory: the
  // composition's result is dropped, and output function and mask change all the same.
  EXPECT_EQ(std::string(h->filePath), Joined("/tmp", "other.log"));
  EXPECT_EQ(h->outputFunc, nullptr);
  EXPECT_EQ(h->traceBuffer.mask, 0x4u);

  // A new thread has no active record, so a null handle finds none and the call is refused.
  Worker stranger;
  stranger.Run([] {
    EXPECT_EQ(static_cast<uint32_t>(LLCTrace_SetTraceInfo(nullptr, nullptr, "/a", "b", 0, 0, 1, 0, 1)),
              LLC_E_INVALID);
  });
}

TEST_F(TraceContextCalls, ChangeFileComposesWithTheTraceDirectory) {
  // The directory comes from the process-wide settings, not from the context's present path.
  EXPECT_EQ(LLCTrace_ChangeFile(h, "next.bin"), 0);
  EXPECT_EQ(std::string(h->filePath), Joined("/var/log", "next.bin"));
  EXPECT_EQ(h->extPos, 13);
  EXPECT_EQ(LLCTrace_ChangeFile(h, ""), 1);
  EXPECT_EQ(LLCTrace_ChangeFile(h, nullptr), 1);
  // 8 + 1 + 250 = 259 characters are refused with 2, apart from the 1 for a missing name; either
  // way the path stays.
  EXPECT_EQ(LLCTrace_ChangeFile(h, std::string(250, 'n').c_str()), 2);
  EXPECT_EQ(std::string(h->filePath), Joined("/var/log", "next.bin"));
  // Here null does not stand for the calling thread's record, as it does in LLCTrace_SetTraceInfo.
  EXPECT_EQ(LLCTrace_ChangeFile(nullptr, "x"), -1);
  LLCThrdStat_FreeThrdStatus(nullptr, 0);
  EXPECT_EQ(LLCTrace_ChangeFile(h, "x"), -1);  // no longer active
}

TEST_F(TraceContextCalls, GetInfoCopiesAtMostTheCapacity) {
  ASSERT_EQ(LLCTrace_SetTraceInfo(h, nullptr, "/a/b/c/d/e", "f.123456", 0, 0, 0x1234, 0, 0x1FF), 0);
  ASSERT_EQ(std::strlen(h->filePath), 19u);
  char path[8], dir[300], name[12];
  // The filler shows which bytes the call wrote and which it left alone.
  std::memset(path, '#', sizeof path);
  std::memset(dir, '#', sizeof dir);
  std::memset(name, '#', sizeof name);
  uint32_t mask = 0, level = 0, maxBytes = 0;
  uint8_t flags = 0;
  LLCTrace_GetInfo(h, &mask, &level, &maxBytes, 4, path, sizeof dir, dir, sizeof name, name, &flags);
  EXPECT_EQ(mask, 0x1234u);
  EXPECT_EQ(level, 5u);
  EXPECT_EQ(maxBytes, 65536u);
  EXPECT_EQ(flags, 0xFF);  // the low 8 bits
  EXPECT_EQ(std::string(path, 5), "/a/b#");  // 4 bytes, unterminated
  // Still the settings' directory, although the context's own path now lies under /a/b/c/d/e.
  EXPECT_STREQ(dir, "/var/log");
  for (size_t i = 8; i < 260; ++i) ASSERT_EQ(dir[i], '\0');  // padded up to min(300, 260)
  EXPECT_EQ(dir[260], '#');
  EXPECT_STREQ(name, "trace.bin");
  EXPECT_EQ(name[11], '\0');

  // Null outputs are skipped; an inactive context leaves every output alone.
  LLCTrace_GetInfo(h, nullptr, nullptr, nullptr, 10, nullptr, 10, nullptr, 10, nullptr, nullptr);
  LLCThrdStat_FreeThrdStatus(nullptr, 0);
  mask = 7;
  LLCTrace_GetInfo(h, &mask, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
  LLCTrace_GetInfo(nullptr, &mask, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(mask, 7u);
}

TEST_F(TraceContextCalls, ErrorTextsAreCutTo511) {
  std::string text(600, 'e');
  LLCTrace_SetErrorString(h, text.c_str());
  EXPECT_EQ(h->errorTextLen, 511);
  EXPECT_EQ(std::strlen(h->errorText), 511u);
  // An empty text clears the error text, whereas an empty directory or file name keeps the old
  // value.
  LLCTrace_SetErrorString(h, "");
  EXPECT_EQ(h->errorTextLen, 0);
  EXPECT_STREQ(h->errorText, "");

  // Set by hand, since no error is traced here, so that the reset has something to clear.
  h->errorTextShown = 1;
  LLCTrace_ResetErrorString(h);
  EXPECT_EQ(h->errorTextShown, 0);

  // Without an active context the text is the default for later contexts.
  LLCTrace_SetErrorString(nullptr, text.c_str());
  EXPECT_EQ(std::strlen(g_traceCtrl.defaultErrorText), 511u);
  // The default is copied only at activation, so it takes a thread whose record is not yet active
  // to see it; h keeps its own text.
  Worker other;
  other.Run([] {
    Lookup l = Get(0, 0, LLC_THRDSTAT_CREATE);
    EXPECT_EQ(l.handle->errorTextLen, 511);
    EXPECT_EQ(std::strlen(l.handle->errorText), 511u);
  });
  LLCTrace_SetErrorString(nullptr, nullptr);
  EXPECT_STREQ(g_traceCtrl.defaultErrorText, "");
}

TEST_F(TraceContextCalls, AttachHandleIsStoredInTheRecord) {
  LLCTrace_SetAttachHandle(h, 0xBEEF);
  // The word lives in the thread's record, not in the context that the handle points to.
  EXPECT_EQ(RecordOfHandle(h)->attachHandle, 0xBEEF);
  LLCTrace_SetAttachHandle(nullptr, 1);  // nothing to do
}

}  // namespace
}  // namespace llc::test
