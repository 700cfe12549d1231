#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/heap.h"
#include "llc/bir.h"
#include "llc/memory.h"

namespace {

class BirTest : public ::testing::Test {
 protected:
  void TearDown() override { llc::testing::FailAllocationAfter(-1); }
};

TEST_F(BirTest, EmptyBirValues) {
  BIR* bir = nullptr;
  ASSERT_EQ(Bmv_AllocEmptyBIR(&bir), LLC_BIR_OK);
  ASSERT_NE(bir, nullptr);
  EXPECT_EQ(bir->Length, 0u);
  EXPECT_EQ(bir->HeaderVersion, 0);
  EXPECT_EQ(bir->Type, 4);
  EXPECT_EQ(bir->FormatOwner, 0);
  EXPECT_EQ(bir->FormatID, 0);
  EXPECT_EQ(bir->Quality, 0);
  EXPECT_EQ(bir->Purpose, 1);
  EXPECT_EQ(bir->FactorsMask, 0x00010000u);
  EXPECT_EQ(bir->BiometricData, nullptr);
  EXPECT_EQ(bir->Signature, nullptr);
  uint32_t bytes = 99;
  EXPECT_EQ(Bmv_GetBioDataBytes(bir, &bytes), LLC_BIR_OK);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(Bmv_FreeBIR(&bir), LLC_BIR_OK);
  EXPECT_EQ(bir, nullptr);
}

TEST_F(BirTest, AllocationFailureLeavesTheVariable) {
  BIR sentinel{};
  BIR* bir = &sentinel;
  llc::testing::FailAllocationAfter(0);
  EXPECT_EQ(Bmv_AllocEmptyBIR(&bir), LLC_BIR_E_MEMORY);
  EXPECT_EQ(bir, &sentinel);
  EXPECT_EQ(Bmv_AllocEmptyBIR(nullptr), LLC_BIR_E_NULL);
}

// Freeing releases both blocks (the leak checker of the sanitizer builds
// watches) and nulls the caller's variable.
TEST_F(BirTest, FreeReleasesBlocksAndNullsTheVariable) {
  BIR* bir = nullptr;
  ASSERT_EQ(Bmv_AllocEmptyBIR(&bir), LLC_BIR_OK);
  bir->BiometricData = LLCMAlloc(40);
  bir->Signature = LLCMAlloc(8);
  EXPECT_EQ(Bmv_FreeBIR(&bir), LLC_BIR_OK);
  EXPECT_EQ(bir, nullptr);
  EXPECT_EQ(Bmv_FreeBIR(&bir), LLC_BIR_OK);  // a variable holding null
  EXPECT_EQ(Bmv_FreeBIR(nullptr), LLC_BIR_E_NULL);
}

TEST_F(BirTest, DataBytesFromLength) {
  struct Case {
    uint32_t length, bytes;
  };
  for (Case c : {Case{0, 0}, Case{15, 0}, Case{16, 0}, Case{17, 1}, Case{1128, 1112}}) {
    BIR bir{};
    bir.Length = c.length;
    uint32_t bytes = 99;
    EXPECT_EQ(Bmv_GetBioDataBytes(&bir, &bytes), LLC_BIR_OK);
    EXPECT_EQ(bytes, c.bytes) << c.length;
  }
  BIR bir{};
  uint32_t bytes = 0;
  EXPECT_EQ(Bmv_GetBioDataBytes(nullptr, &bytes), LLC_BIR_E_NULL);
  EXPECT_EQ(Bmv_GetBioDataBytes(&bir, nullptr), LLC_BIR_E_NULL);
}

TEST_F(BirTest, HandlesAreAddresses) {
  BIR* bir = nullptr;
  ASSERT_EQ(Bmv_AllocEmptyBIR(&bir), LLC_BIR_OK);
  BIRHandle h = Bmv_GetHandleFromBIR(bir);
  EXPECT_EQ(h, reinterpret_cast<uintptr_t>(bir));
  BIR* back = nullptr;
  EXPECT_EQ(Bmv_GetBIRFromHandle(h, &back), LLC_BIR_OK);
  EXPECT_EQ(back, bir);
  EXPECT_EQ(Bmv_GetBIRFromHandle(h, nullptr), LLC_BIR_OK);
  EXPECT_EQ(Bmv_FreeBIRHandle(h), LLC_BIR_OK);

  bir->Length = 0x11223344;
  bir->FormatID = 0x0102;
  uint8_t header[LLC_BIR_HEADER_BYTES + 1];
  std::memset(header, 0xAA, sizeof header);
  EXPECT_EQ(Bmv_GetHeaderFromHandle(h, header), LLC_BIR_OK);  // still usable
  EXPECT_EQ(std::memcmp(header, bir, LLC_BIR_HEADER_BYTES), 0);
  EXPECT_EQ(header[LLC_BIR_HEADER_BYTES], 0xAA);
  EXPECT_EQ(Bmv_GetHeaderFromHandle(h, nullptr), LLC_BIR_OK);
  EXPECT_EQ(Bmv_GetHeaderFromHandle(0, header), LLC_BIR_E_NO_BIR);
  Bmv_FreeBIR(&bir);
}

TEST_F(BirTest, InputBirForms) {
  BIR record{};
  BIRHandle handle = Bmv_GetHandleFromBIR(&record);
  BIRHandle nullHandle = 0;
  struct Case {
    uint8_t form;
    void* pointer;
    uint32_t code;
    BIR* found;
  };
  const Case cases[] = {
      {LLC_INPUT_BIR_HANDLE, &handle, LLC_BIR_OK, &record},
      {LLC_INPUT_BIR_FULL, &record, LLC_BIR_OK, &record},
      {LLC_INPUT_BIR_DATABASE_KEY, &record, LLC_BIR_E_NO_BIR, nullptr},
      {0, &record, LLC_BIR_E_NO_BIR, nullptr},
      {4, &record, LLC_BIR_E_NO_BIR, nullptr},
      {LLC_INPUT_BIR_HANDLE, &nullHandle, LLC_BIR_E_NO_BIR, nullptr},  // null BIR behind the handle
      {LLC_INPUT_BIR_HANDLE, nullptr, LLC_BIR_E_NO_BIR, nullptr},      // no handle at all
      {LLC_INPUT_BIR_FULL, nullptr, LLC_BIR_E_NO_BIR, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.form});
    InputBIR input{c.form, c.pointer};
    BIR* out = reinterpret_cast<BIR*>(uintptr_t{1});
    EXPECT_EQ(Bmv_GetBIRPtr(&input, &out), c.code);
    EXPECT_EQ(out, c.found != nullptr ? c.found : reinterpret_cast<BIR*>(uintptr_t{1}));
    EXPECT_EQ(Bmv_GetBIRPtr(&input, nullptr), c.code);
  }
  BIR* out = nullptr;
  EXPECT_EQ(Bmv_GetBIRPtr(nullptr, &out), LLC_BIR_E_NULL);
}

TEST_F(BirTest, UuidFromText) {
  struct Case {
    const char* text;
    uint32_t fitted;
    const char* stored;  // the first 16 bytes, zero padded
  };
  const Case cases[] = {
      {nullptr, 1, ""},
      {"", 1, ""},
      {"abc", 1, "abc"},
      {"0123456789ABCDEF", 1, "0123456789ABCDEF"},
      {"0123456789ABCDEFG", 0, "0123456789ABCDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    uint8_t uuid[17];
    std::memset(uuid, 0x5A, sizeof uuid);
    EXPECT_EQ(Bmv_MakeUUIDFromStr(uuid, c.text), c.fitted);
    uint8_t want[16] = {};
    std::memcpy(want, c.stored, std::strlen(c.stored));
    EXPECT_EQ(std::memcmp(uuid, want, 16), 0);
    EXPECT_EQ(uuid[16], 0x5A);  // no terminator past the field
  }
  EXPECT_EQ(Bmv_MakeUUIDFromStr(nullptr, "abc"), 0u);
}

TEST_F(BirTest, TextFromUuid) {
  char* text = static_cast<char*>(LLCMAlloc(4));
  std::memcpy(text, "old", 4);
  const uint8_t full[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  char* got = Bmg_ReAllocStrFromUUID(&text, full);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got, text);
  EXPECT_EQ(std::string(got), "0123456789ABCDEF");
  uint8_t shortField[16] = {'i', 'd', 0, 'x'};
  got = Bmg_ReAllocStrFromUUID(&text, shortField);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), "id");

  llc::testing::FailAllocationAfter(0);
  EXPECT_EQ(Bmg_ReAllocStrFromUUID(&text, full), nullptr);
  EXPECT_EQ(text, nullptr);  // the old text is already gone

  EXPECT_EQ(Bmg_ReAllocStrFromUUID(nullptr, full), nullptr);
  char* untouched = reinterpret_cast<char*>(uintptr_t{8});
  EXPECT_EQ(Bmg_ReAllocStrFromUUID(&untouched, nullptr), nullptr);
  EXPECT_EQ(untouched, reinterpret_cast<char*>(uintptr_t{8}));
}

}  // namespace
