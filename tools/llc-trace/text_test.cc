// The number pieces of llc-trace's lines against the C library's printf
// conversions they stand for, at the edges of each width and on random
// values.
#include "text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <vector>

namespace llc::tool {
namespace {

std::vector<uint64_t> Values() {
  std::vector<uint64_t> v = {0, 1, 9, 10, 15, 16, 99, 100, 255, 256, 999999, 1000000, 1048575, 0xFFFF,
                             0x10000, 0xFFFFFFFFu, 0x100000000ull, UINT64_MAX};
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000; ++i) v.push_back(random() >> (random() % 64));
  return v;
}

TEST(TraceToolText, NumbersAreWhatPrintfGives) {
  char want[64];
  for (uint64_t v : Values()) {
    std::string got;
    AppendDecimal(got, v);
    std::snprintf(want, sizeof want, "%" PRIu64, v);
    EXPECT_EQ(got, want) << v;
    got.clear();
    AppendDecimal(got, v, 6);
    std::snprintf(want, sizeof want, "%06" PRIu64, v);
    EXPECT_EQ(got, want) << v;
    const auto w = static_cast<uint32_t>(v);
    for (unsigned width : {2u, 8u}) {
      got.clear();
      AppendHex(got, w, width);
      std::snprintf(want, sizeof want, "%0*" PRIX32, static_cast<int>(width), w);
      EXPECT_EQ(got, want) << w;
    }
  }
  for (unsigned c = 0; c < 256; ++c) {
    std::string got = "a";
    AppendEscaped(got, "\\u00", static_cast<unsigned char>(c));
    std::snprintf(want, sizeof want, "a\\u%04X", c);
    EXPECT_EQ(got, want) << c;
  }
}

}  // namespace
}  // namespace llc::tool
