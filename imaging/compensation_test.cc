#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/filters.h"
#include "llc/image.h"

namespace {

using Picture = std::vector<uint8_t>;

Picture Uniform(int w, int h, uint8_t v) { return Picture(static_cast<std::size_t>(w) * h, v); }

Picture RandomPicture(int w, int h, std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  Picture p(static_cast<std::size_t>(w) * h);
  for (auto& b : p) b = static_cast<uint8_t>(d(rng));
  return p;
}

// ---- LLCCompensation ------------------------------------------------------

// Straight from the definition: the tone table, the weighted mean, the
// quantisation, the zero border.
Picture ReferenceCompensation(const Picture& s, int w, int h) {
  auto tone = [](int i) {
    if (i <= 4) return 0;
    if (i <= 12) return i - 5;
    if (i <= 20) return i;
    if (i <= 225) return i + 30;
    return 255;
  };
  Picture d(s.size(), 0);
  for (int y = 1; y <= h - 2; ++y)
    for (int x = 1; x <= w - 2; ++x) {
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) n += s[(y + dy) * w + x + dx];
      d[y * w + x] = static_cast<uint8_t>(tone(n / 16 + s[y * w + x] / 2) & 0xF0);
    }
  return d;
}

TEST(Compensation, UniformPictures) {
  struct Case {
    uint8_t value, interior;
  };
  const int w = 9, h = 7;
  for (Case c : {Case{100, 128}, Case{10, 0}, Case{20, 16}, Case{255, 240}, Case{0, 0}}) {
    SCOPED_TRACE(int{c.value});
    const Picture src = Uniform(w, h, c.value);
    Picture dst(src.size(), 0x77);
    ASSERT_EQ(LLCCompensation(dst.data(), src.data(), w, h), 1u);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        EXPECT_EQ(dst[y * w + x], border ? 0 : c.interior) << x << "," << y;
      }
  }
}

TEST(Compensation, ThreeByThreeComputesOnlyTheCentre) {
  const Picture src = {10, 20, 30, 40, 200, 60, 70, 80, 90};
  Picture dst(9, 0x77);
  ASSERT_EQ(LLCCompensation(dst.data(), src.data(), 3, 3), 1u);
  // N = 400: i = 25 + 100 = 125, T = 155, quantised 144.
  EXPECT_EQ(dst, (Picture{0, 0, 0, 0, 144, 0, 0, 0, 0}));
}

// Every index of the tone table, 0 to 254: i = N / 16 + centre / 2 with the
// centre giving up to 127 and eight equal neighbours the rest.
TEST(Compensation, EveryToneIndex) {
  for (int i = 0; i <= 254; ++i) {
    const int half = std::min(i, 127), rest = i - half;
    const auto n = static_cast<uint8_t>(2 * rest), c = static_cast<uint8_t>(2 * half);
    const Picture src = {n, n, n, n, c, n, n, n, n};
    Picture dst(9);
    ASSERT_EQ(LLCCompensation(dst.data(), src.data(), 3, 3), 1u);
    EXPECT_EQ(dst, ReferenceCompensation(src, 3, 3)) << i;
  }
  // The same squares side by side in one picture wide enough for the vector
  // loops: the centre of square i (column 3 i + 1) sees only its own square.
  const int w = 3 * 255, h = 3;
  Picture src(w * h);
  for (int i = 0; i <= 254; ++i) {
    const int half = std::min(i, 127), rest = i - half;
    for (int y = 0; y < h; ++y)
      for (int x = 3 * i; x < 3 * i + 3; ++x) src[y * w + x] = static_cast<uint8_t>(2 * rest);
    src[w + 3 * i + 1] = static_cast<uint8_t>(2 * half);
  }
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "portable");
    llc::testing::ImagingAllowVector(vector);
    Picture dst(src.size(), 0x77);
    ASSERT_EQ(LLCCompensation(dst.data(), src.data(), w, h), 1u);
    EXPECT_EQ(dst, ReferenceCompensation(src, w, h));
  }
  llc::testing::ImagingAllowVector(true);
}

TEST(Compensation, MatchesTheDefinitionOnRandomPictures) {
  std::mt19937 rng(42);
  for (auto [w, h] : {std::pair{3, 3}, {4, 9}, {17, 5}, {64, 48}, {641, 31}}) {
    SCOPED_TRACE(w);
    const Picture src = RandomPicture(w, h, rng, 0, 255);
    Picture dst(src.size(), 0x77);
    ASSERT_EQ(LLCCompensation(dst.data(), src.data(), w, h), 1u);
    EXPECT_EQ(dst, ReferenceCompensation(src, w, h));
  }
}

// Both forms, portable and vector (where the processor has it), against the
// definition, at widths around the vector groups of 32 pixels (AVX2) and 16
// (NEON) and the AVX2 tiles of 1,024 interior pixels, with even and odd
// numbers of interior rows (the vector loops go down two rows at a time).
TEST(Compensation, BothFormsMatchTheDefinitionAtEveryWidthEdge) {
  std::mt19937 rng(43);
  for (bool vector : {false, true}) {
    llc::testing::ImagingAllowVector(vector);
    for (auto [w, h] : {std::pair{17, 4}, {18, 5}, {19, 3}, {20, 3}, {33, 4}, {34, 5}, {35, 3}, {36, 6},
                          {49, 5}, {65, 4}, {66, 5}, {97, 7}, {1027, 9}, {1025, 4}, {1026, 3},
                          {1058, 6}, {1059, 5}, {2051, 8}}) {
      SCOPED_TRACE(std::to_string(w) + (vector ? " vector" : " portable"));
      for (auto [lo, hi] : {std::pair{0, 255}, {0, 40}, {200, 255}}) {
        const Picture src = RandomPicture(w, h, rng, lo, hi);
        Picture dst(src.size(), 0x77);
        ASSERT_EQ(LLCCompensation(dst.data(), src.data(), w, h), 1u);
        ASSERT_EQ(dst, ReferenceCompensation(src, w, h));
      }
    }
  }
  llc::testing::ImagingAllowVector(true);
}

TEST(Compensation, Refusals) {
  Picture src(100, 50), dst(100, 0x77);
  EXPECT_EQ(LLCCompensation(nullptr, src.data(), 10, 10), 0u);
  EXPECT_EQ(LLCCompensation(dst.data(), nullptr, 10, 10), 0u);
  EXPECT_EQ(LLCCompensation(dst.data(), src.data(), 2, 10), 0u);
  EXPECT_EQ(LLCCompensation(dst.data(), src.data(), 10, 2), 0u);
  EXPECT_EQ(LLCCompensation(dst.data(), src.data(), -5, 10), 0u);
  EXPECT_EQ(dst, Picture(100, 0x77));
}

// ---- LLCCompensation2 -----------------------------------------------------

// From the definition without the running sum: the three-column sums that
// each block column sees, block column 1 taking what the ring of three
// samples held after the previous block row (zero before the first).
Picture ReferenceCompensation2(const Picture& s, int w, int h) {
  Picture d(s.size(), 0);
  const int h4 = h / 4, w4 = w / 4;
  auto P = [&](int r, int c) { return int{s[(4 * r) * w + 4 * c]}; };
  int m0 = 15;
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) m0 = std::max(m0, int{s[y * w + x]});
  double k = 0;
  if (m0 != 15) {
    const int m = std::min(m0, 200);
    k = (200.0 - m - 25) / (m - 15);
  }
  const int a = static_cast<int>(k * 128 + 0.5), b = static_cast<int>((25 - 15 * k) * 128 + 0.5);
  auto t = [&](int v) { return static_cast<uint8_t>(v + (v * a + b) / 128); };
  const int last = w4 - 2;
  int carry = 0;  // ring slot 2 at the end of the previous block row
  for (int by = 1; by <= h4 - 2; ++by) {
    auto pair = [&](int c) { return P(by - 1, c) + P(by + 1, c); };
    auto single = [&](int c) { return P(by, c); };
    for (int bx = 1; bx <= last; ++bx) {
      int sum, div;
      if (bx == 1) {
        sum = pair(2) - carry, div = 5;
      } else if (bx == 2) {
        sum = pair(1) + single(2) + pair(3), div = 5;
      } else if (bx == 3) {
        sum = pair(1) + pair(3) + pair(4), div = 5;
      } else if (bx == 4) {
        sum = pair(1) + pair(4) + single(5), div = 4;
      } else if (bx % 2 == 1) {
        sum = pair(bx - 1) + single(bx) + pair(bx + 1), div = 5;
      } else {
        sum = single(bx - 1) + pair(bx) + single(bx + 1), div = 4;
      }
      const int v = std::clamp(sum / div, 15, 200);
      for (int y = 4 * by; y < 4 * by + 4; ++y)
        for (int x = 4 * bx; x < 4 * bx + 4; ++x) d[y * w + x] = s[y * w + x] >= 15 ? t(v) : 0;
    }
    // Slot 2 last took, from block column 3 on, the new sample of the
    // columns 4, 7, 10, ... (pair(bx + 1) for odd, single(bx + 1) for even).
    if (last == 1) {
      carry = pair(2);
    } else if (last < 4) {
      carry = pair(3);
    } else {
      const int bx = 4 + (last - 4) / 3 * 3;
      carry = bx % 2 == 1 ? pair(bx + 1) : single(bx + 1);
    }
  }
  return d;
}

// The painted values of every block of a picture, block row by block row.
std::vector<std::vector<int>> Blocks(const Picture& d, int w, int h) {
  std::vector<std::vector<int>> rows;
  for (int by = 1; by <= h / 4 - 2; ++by) {
    rows.emplace_back();
    for (int bx = 1; bx <= w / 4 - 2; ++bx) rows.back().push_back(d[(4 * by + 1) * w + 4 * bx + 1]);
  }
  return rows;
}

// Uniform 100 over 40 x 40 (m0 = 100: A = 113, B = 1,506). Column 2 sees
// 500 / 5 = 100 -> 200; column 3 three pairs, 600 / 5 = 120 -> 237; column 4
// 500 / 4 = 125 -> 247; from column 5 on 100 -> 200. Column 1 sees 200 / 5
// = 40 -> 87 in the first block row, then 200 - 200 = 0 -> 15 -> t(15) = 40.
TEST(Compensation2, UniformHundred) {
  const int w = 40, h = 40;
  const Picture src = Uniform(w, h, 100);
  Picture dst(src.size(), 0x77);
  ASSERT_EQ(LLCCompensation2(dst.data(), src.data(), w, h), 1u);
  const std::vector<int> first = {87, 200, 237, 247, 200, 200, 200, 200};
  const std::vector<int> later = {40, 200, 237, 247, 200, 200, 200, 200};
  const auto blocks = Blocks(dst, w, h);
  ASSERT_EQ(blocks.size(), 8u);
  EXPECT_EQ(blocks[0], first);
  for (std::size_t r = 1; r < blocks.size(); ++r) EXPECT_EQ(blocks[r], later) << r;
  // Every pixel of a block has its value; the outer ring of blocks is 0.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int by = y / 4, bx = x / 4;
      const bool inner = by >= 1 && by <= 8 && bx >= 1 && bx <= 8;
      EXPECT_EQ(dst[y * w + x], inner ? blocks[by - 1][bx - 1] : 0) << x << "," << y;
    }
  EXPECT_EQ(dst, ReferenceCompensation2(src, w, h));
}

// Samples of exactly 15: k = 0, t(v) = v + 25. Blocks get t(15) = 40 except
// columns 3 and 4, whose sums are 90 / 5 and 75 / 4, both 18: t(18) = 43.
// With samples of 12 and brighter pixels in between, every painted block
// gets 40 (the sums stay at or below 15).
TEST(Compensation2, DarkSamples) {
  const int w = 40, h = 24;
  const Picture fifteen = Uniform(w, h, 15);
  Picture dst(fifteen.size());
  ASSERT_EQ(LLCCompensation2(dst.data(), fifteen.data(), w, h), 1u);
  for (const auto& row : Blocks(dst, w, h)) EXPECT_EQ(row, (std::vector<int>{40, 40, 43, 43, 40, 40, 40, 40}));

  Picture twelve = Uniform(w, h, 180);
  for (int y = 0; y < h; y += 4)
    for (int x = 0; x < w; x += 4) twelve[y * w + x] = 12;
  ASSERT_EQ(LLCCompensation2(dst.data(), twelve.data(), w, h), 1u);
  for (const auto& row : Blocks(dst, w, h)) EXPECT_EQ(row, std::vector<int>(8, 40));
  EXPECT_EQ(dst[4 * w + 4], 0);  // the sample itself is dark
}

// m0 above 200: A = -16, B = 3,459, so t(200) = 202 and t(15) = 40. Uniform
// 250: every estimate is capped at 200, but block column 1 sees 500 / 5 =
// 100 -> 114 in the first block row. In later rows it subtracts what ring
// slot 2 last took: at width 36 a pair (column 7 took pair(8)), 0 -> 15 ->
// 40; at width 32 a single (column 4 took single(5)), 250 / 5 -> t(50) = 70.
TEST(Compensation2, BrightSamples) {
  struct Case {
    int w;
    int laterFirstColumn;
  };
  for (Case c : {Case{36, 40}, Case{32, 70}}) {
    SCOPED_TRACE(c.w);
    const int h = 20;
    const Picture src = Uniform(c.w, h, 250);
    Picture dst(src.size());
    ASSERT_EQ(LLCCompensation2(dst.data(), src.data(), c.w, h), 1u);
    const auto blocks = Blocks(dst, c.w, h);
    ASSERT_EQ(blocks.size(), 3u);
    std::vector<int> first(static_cast<std::size_t>(c.w / 4 - 2), 202), later = first;
    first[0] = 114;
    later[0] = c.laterFirstColumn;
    EXPECT_EQ(blocks[0], first);
    EXPECT_EQ(blocks[1], later);
    EXPECT_EQ(blocks[2], later);
  }
}

// A source pixel of 14 stays 0 inside a painted block, one of 15 takes the
// block's value (block (2, 2) of uniform 100 is 200).
TEST(Compensation2, DarkPixelsStayZero) {
  const int w = 40, h = 40;
  Picture src = Uniform(w, h, 100);
  src[9 * w + 9] = 14;
  src[9 * w + 10] = 15;
  Picture dst(src.size());
  ASSERT_EQ(LLCCompensation2(dst.data(), src.data(), w, h), 1u);
  EXPECT_EQ(dst[9 * w + 9], 0);
  EXPECT_EQ(dst[9 * w + 10], 200);
  EXPECT_EQ(dst[9 * w + 11], 200);
}

// Ten or eleven rows (or columns) hold two block rows: nothing is painted.
TEST(Compensation2, TwoBlockRowsPaintNothing) {
  for (auto [w, h] : {std::pair{40, 10}, {40, 11}, {10, 40}, {11, 40}}) {
    const Picture src = Uniform(w, h, 100);
    Picture dst(src.size(), 0x77);
    ASSERT_EQ(LLCCompensation2(dst.data(), src.data(), w, h), 1u);
    EXPECT_EQ(dst, Picture(src.size(), 0)) << w << "x" << h;
  }
}

TEST(Compensation2, MatchesTheDefinitionOnRandomPictures) {
  std::mt19937 rng(7);
  struct Case {
    int w, h, lo, hi;
  };
  // Widths from 12 (one block column) up, dark to bright ranges.
  for (Case c : {Case{12, 12, 0, 255}, Case{13, 17, 0, 255}, Case{16, 16, 0, 40}, Case{20, 40, 0, 15},
                 Case{27, 33, 10, 120}, Case{33, 29, 0, 255}, Case{640, 480, 0, 255},
                 Case{641, 483, 30, 180}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    for (int round = 0; round < 3; ++round) {
      const Picture src = RandomPicture(c.w, c.h, rng, c.lo, c.hi);
      Picture dst(src.size(), 0x77);
      ASSERT_EQ(LLCCompensation2(dst.data(), src.data(), c.w, c.h), 1u);
      ASSERT_EQ(dst, ReferenceCompensation2(src, c.w, c.h));
    }
  }
}

// Both forms against the definition, at widths around the vector groups and
// the painted chunks of 256 blocks (1024 pixels).
TEST(Compensation2, BothFormsMatchTheDefinitionAtEveryWidthEdge) {
  std::mt19937 rng(8);
  for (bool vector : {false, true}) {
    llc::testing::ImagingAllowVector(vector);
    for (auto [w, h] : {std::pair{16, 12}, {17, 13}, {19, 12}, {31, 13}, {32, 16}, {35, 12}, {59, 12},
                        {63, 13}, {67, 21}, {1024, 12}, {1027, 17}, {1031, 13}, {2053, 14}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (vector ? " vector" : " portable"));
      for (auto [lo, hi] : {std::pair{0, 255}, {0, 30}, {100, 255}}) {
        const Picture src = RandomPicture(w, h, rng, lo, hi);
        Picture dst(src.size(), 0x77);
        ASSERT_EQ(LLCCompensation2(dst.data(), src.data(), w, h), 1u);
        ASSERT_EQ(dst, ReferenceCompensation2(src, w, h));
      }
    }
  }
  llc::testing::ImagingAllowVector(true);
}

TEST(Compensation2, Refusals) {
  Picture src(400, 50), dst(400, 0x77);
  EXPECT_EQ(LLCCompensation2(nullptr, src.data(), 20, 20), 0u);
  EXPECT_EQ(LLCCompensation2(dst.data(), nullptr, 20, 20), 0u);
  EXPECT_EQ(LLCCompensation2(dst.data(), src.data(), 9, 20), 0u);
  EXPECT_EQ(LLCCompensation2(dst.data(), src.data(), 20, 9), 0u);
  EXPECT_EQ(dst, Picture(400, 0x77));
}

}  // namespace
