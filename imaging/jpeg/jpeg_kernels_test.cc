// The vector kernels against the portable ones: random and extreme
// coefficient blocks and quantisers through both inverse DCTs, and random
// sample rows through both forms of every row writer, must give the same
// bytes. Paths the processor (or the build) lacks are skipped. In 32-bit
// builds the kernels also run on a stack aligned to 4 bytes only, as code
// from other compilers may call the 32-bit Windows library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/kernels.h"

namespace llc::testing {
namespace {

// A small deterministic generator (xorshift32).
struct Random {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int32_t In(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// Puts the vector kernels back whatever a test did.
class JpegKernels : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(&ctx_, 0, sizeof(ctx_)); }
  void TearDown() override {
    JpegAllowVector(true);
    JpegFreeBitmap(ctx_);
    JpegPoolRelease(ctx_);
  }
  JpegDecCtx ctx_;
};

#if LLC_JPEG_AVX2 || LLC_JPEG_NEON
// A coefficient block of one of several kinds: natural (sparse, small),
// huge values that wrap, columns and rows that take the shortcuts, the
// extremes of 32 bits.
void FillBlock(Random& rnd, int kind, int32_t coef[64]) {
  static const int32_t kExtremes[] = {0, 1, -1, 2047, -2048, 32767, -32768, 0x7FFFFFFF, INT32_MIN, 0x40000, -0x40000};
  std::memset(coef, 0, 64 * sizeof(int32_t));
  switch (kind) {
    case 0:  // natural: DC and a few low-frequency values
      coef[0] = rnd.In(-1024, 1023);
      for (int i = rnd.In(0, 12); i > 0; --i) coef[rnd.In(1, 63)] = rnd.In(-64, 63);
      break;
    case 1:  // DC only, any size
      coef[0] = static_cast<int32_t>(rnd.Next());
      break;
    case 2:  // one row of coefficients only (every column takes the shortcut)
      for (int c = 0; c < 8; ++c) coef[c] = rnd.In(-2048, 2047);
      break;
    case 3:  // first column only (every workspace row but the flat ones)
      for (int r = 0; r < 8; ++r) coef[8 * r] = rnd.In(-2048, 2047);
      break;
    case 4:  // anything at all
      for (int i = 0; i < 64; ++i) coef[i] = static_cast<int32_t>(rnd.Next());
      break;
    case 5:  // extremes, sparse
      for (int i = 0; i < 64; ++i) {
        if (rnd.Next() % 3 == 0) coef[i] = kExtremes[rnd.Next() % (sizeof(kExtremes) / sizeof(kExtremes[0]))];
      }
      break;
    default:  // the range of a valid stream, dense
      for (int i = 0; i < 64; ++i) coef[i] = rnd.In(-2048, 2047);
      break;
  }
}
#endif

TEST_F(JpegKernels, InverseDctMatchesPortable) {
#if LLC_JPEG_AVX2 || LLC_JPEG_NEON
  if (!JpegUseVector()) GTEST_SKIP() << "no vector kernels on this processor";
  ASSERT_EQ(JpegBuildRangeLimit(ctx_), 0u);
  Random rnd{12345};
  int32_t coef[64];
  int32_t a[8][12], b[8][12];  // rows with room on both sides of the block
  int32_t* ra[8];
  int32_t* rb[8];
  for (int round = 0; round < 40000; ++round) {
    const int kind = round % 7;
    FillBlock(rnd, kind, coef);
    // Quantisers: typical, all 255, with zeros (a zero step hides a
    // coefficient from the product but not from the shortcut tests), random.
    const int qkind = (round / 7) % 4;
    for (int t = 0; t < 2; ++t) {
      for (int i = 0; i < 64; ++i) {
        ctx_.quant[t][i] = static_cast<uint8_t>(qkind == 0   ? 1 + (i % 16)
                                                : qkind == 1 ? 255
                                                : qkind == 2 ? (rnd.Next() % 2) * rnd.In(1, 255)
                                                             : rnd.Next());
      }
    }
    const int column = round % 5;
    for (int r = 0; r < 8; ++r) {
      for (int x = 0; x < 12; ++x) a[r][x] = b[r][x] = -7;
      ra[r] = a[r] + column;
      rb[r] = b[r] + column;
    }
    const uint32_t table = static_cast<uint32_t>(round & 1);
    JpegIdctBlockPortable(ctx_, coef, ra, table);
#if LLC_JPEG_AVX2
    JpegIdctBlockAvx2(ctx_, coef, rb, table);
#else
    JpegIdctBlockNeon(ctx_, coef, rb, table);
#endif
    ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "round " << round << " kind " << kind << " quant " << qkind;
  }
#else
  GTEST_SKIP() << "no vector kernels in this build";
#endif
}

// The bound that sends a block to the 16-bit transform, in every form of
// the bounded inverse DCT, against a 64-bit sum of |d0| + 2 (|d1| + ...):
// blocks of random, sparse and extreme coefficients (the 16-bit range's
// ends), and blocks set to land on the bound, one below and one above it.
// Within it the samples are the plain transform's; beyond it nothing is
// written.
TEST_F(JpegKernels, WeightSumMatchesA64BitSum) {
  ASSERT_EQ(JpegBuildRangeLimit(ctx_), 0u);
  using Bounded = bool (*)(const JpegDecCtx&, const int32_t*, int32_t* const[8], uint32_t);
  std::vector<Bounded> forms{JpegIdctBlockBoundedPortable};
#if LLC_JPEG_AVX2
  if (JpegUseVector()) forms.push_back(JpegIdctBlockBoundedAvx2);
#elif LLC_JPEG_NEON
  if (JpegUseVector()) forms.push_back(JpegIdctBlockBoundedNeon);
#endif
  Random rnd{99};
  int seen[2] = {0, 0};
  for (int round = 0; round < 6000; ++round) {
    alignas(32) int32_t coef[64];
    const int kind = round % 4;
    const bool smallSteps = kind == 3 || round % 5 == 0;
    for (int i = 0; i < 64; ++i) {
      ctx_.quant[0][i] = static_cast<uint8_t>(round % 7 == 0 ? 255 : smallSteps ? rnd.In(1, 4) : rnd.In(0, 255));
      coef[i] = kind == 0   ? rnd.In(-32768, 32767)
                : kind == 1 ? (rnd.Next() % 9 == 0 ? rnd.In(-300, 300) : 0)
                : kind == 2 ? (rnd.Next() & 1 ? -32768 : 32767)
                            : (rnd.Next() % 6 == 0 ? rnd.In(-60, 60) : 0);
    }
    auto weight = [&] {
      int64_t sum = 0;
      for (int i = 0; i < 64; ++i) sum += (i == 0 ? 1 : 2) * (coef[i] < 0 ? -int64_t{coef[i]} : coef[i]) * ctx_.quant[0][i];
      return sum;
    };
    if (kind == 3) {  // DC chosen so the sum is 3999, 4000 or 4001
      ctx_.quant[0][0] = 1;
      coef[0] = 0;
      const int64_t dc = 3999 + round % 3 - weight();
      if (dc < 0) continue;
      coef[0] = static_cast<int32_t>(rnd.Next() & 1 ? -dc : dc);
      ASSERT_EQ(weight(), 3999 + round % 3);
    }
    const bool within = weight() <= 4000;
    ++seen[within];
    int32_t want[8][8], got[8][8];
    int32_t* rw[8];
    int32_t* rg[8];
    for (int r = 0; r < 8; ++r) {
      rw[r] = want[r];
      rg[r] = got[r];
    }
    JpegIdctBlockPortable(ctx_, coef, rw, 0);
    for (const Bounded form : forms) {
      for (auto& row : got) std::fill(std::begin(row), std::end(row), -7);
      ASSERT_EQ(form(ctx_, coef, rg, 0), within) << "round " << round;
      for (int r = 0; r < 8; ++r) {
        for (int x = 0; x < 8; ++x) ASSERT_EQ(got[r][x], within ? want[r][x] : -7) << "round " << round;
      }
    }
  }
  EXPECT_GT(seen[0], 100);
  EXPECT_GT(seen[1], 100);
}

#if LLC_JPEG_AVX2 && defined(__i386__)
// Calls fn(arg) with the stack pointer `skew` bytes below a 16-byte boundary
// at the call (0, 4, 8 or 12), where GCC's own code keeps it on one. fn
// follows the C calling convention, which keeps esi.
void CallWithSkewedStack(void (*fn)(void*), void* arg, uint32_t skew) {
  __asm__ __volatile__(
      "mov %%esp, %%esi\n\t"
      "and $-16, %%esp\n\t"
      "sub $12, %%esp\n\t"
      "sub %%edx, %%esp\n\t"
      "push %%ecx\n\t"
      "call *%%eax\n\t"
      "mov %%esi, %%esp\n\t"
      : "+a"(fn), "+c"(arg), "+d"(skew)
      :
      : "esi", "memory", "cc");  // no vector registers: this file is built without SSE
}

// What the kernels are given under a skewed stack, and what they write.
struct SkewedWork {
  const JpegDecCtx* ctx;
  const int32_t* coef;  // kBlocks blocks
  int32_t* idct;        // kBlocks blocks of 8 x 8 samples
  const int32_t* samples;
  uint8_t* lines;       // four lines of kWidth pixels
  uint32_t ends[4];
  static constexpr int kBlocks = 700;
  static constexpr uint32_t kWidth = 200;

  static void Run(void* self) {
    SkewedWork& w = *static_cast<SkewedWork*>(self);
    for (int i = 0; i < kBlocks; ++i) {
      int32_t* rows[8];
      for (int r = 0; r < 8; ++r) rows[r] = w.idct + 64 * i + 8 * r;
      JpegIdctBlockAvx2(*w.ctx, w.coef + 64 * i, rows, static_cast<uint32_t>(i & 1));
    }
    const int32_t* s = w.samples;
    uint8_t* out = w.lines;
    w.ends[0] = JpegGreyLineAvx2(out, s, 3, kWidth);
    w.ends[1] = JpegColorLineAvx2(JpegColorLine{out + kWidth, nullptr, s, nullptr, s + kWidth, s + 2 * kWidth, false},
                                  0, kWidth);
    w.ends[2] = JpegColorLineAvx2(
        JpegColorLine{out + 2 * kWidth, out + 3 * kWidth, s + kWidth, s + 2 * kWidth, s, s + kWidth / 2, true}, 1,
        kWidth);
  }
};

TEST_F(JpegKernels, KernelsRunOnAStackAlignedToFourBytes) {
  if (!JpegUseVector()) GTEST_SKIP() << "the processor has no AVX2";
  ASSERT_EQ(JpegBuildRangeLimit(ctx_), 0u);
  Random rnd{4242};
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 64; ++i) ctx_.quant[t][i] = static_cast<uint8_t>(rnd.Next());
  }
  std::vector<int32_t> coef(64 * SkewedWork::kBlocks), portable(coef.size());
  for (int i = 0; i < SkewedWork::kBlocks; ++i) {
    FillBlock(rnd, i % 7, &coef[64 * i]);
    int32_t* rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = &portable[64 * i + 8 * r];
    JpegIdctBlockPortable(ctx_, &coef[64 * i], rows, static_cast<uint32_t>(i & 1));
  }
  std::vector<int32_t> samples(3 * SkewedWork::kWidth);
  for (int32_t& v : samples) v = rnd.In(0, 255);
  // The lines as written on GCC's own alignment, by a plain call.
  std::vector<int32_t> idct(coef.size());
  std::vector<uint8_t> plainLines(4 * SkewedWork::kWidth);
  SkewedWork plain{&ctx_, coef.data(), idct.data(), samples.data(), plainLines.data(), {}};
  SkewedWork::Run(&plain);
  ASSERT_EQ(idct, portable);
  for (uint32_t skew : {0u, 4u, 8u, 12u}) {
    SCOPED_TRACE(::testing::Message() << "stack " << skew << " bytes below a 16-byte boundary");
    std::vector<int32_t> skewedIdct(coef.size(), -7);
    std::vector<uint8_t> lines(plainLines.size(), 0);
    SkewedWork skewed{&ctx_, coef.data(), skewedIdct.data(), samples.data(), lines.data(), {}};
    CallWithSkewedStack(&SkewedWork::Run, &skewed, skew);
    EXPECT_EQ(skewedIdct, portable);
    EXPECT_EQ(lines, plainLines);
    EXPECT_EQ(std::to_array(skewed.ends), std::to_array(plain.ends));
  }
}
#endif

// A frame of the given layout whose sample rows hold random samples (mostly
// mid-range, some at 0 and 255 so that every clamp is reached).
void SetUpFrame(JpegDecCtx& ctx, JpegSampling sampling, bool grey, uint32_t width, uint32_t height, Random& rnd) {
  ctx.width = width;
  ctx.height = height;
  ctx.bitsPerPixel = grey ? 8 : 24;
  JpegFrameGeometry(ctx, sampling);
  ASSERT_EQ(JpegBuildRangeLimit(ctx), 0u);
  ASSERT_EQ(JpegSetupRows(ctx, sampling), 0u);
  ASSERT_EQ(JpegCreateBitmap(ctx), 0u);
  auto fill = [&](int32_t* row, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) {
      uint32_t pick = rnd.Next() % 8;
      row[x] = pick == 0 ? 0 : pick == 1 ? 255 : rnd.In(0, 255);
    }
  };
  const uint32_t samples = ctx.sampleRowBytes / 4;
  for (int i = 0; i < 16; ++i) {
    if (ctx.rowsY[i] != nullptr) fill(ctx.rowsY[i], samples);
    if (ctx.rowsCb[i] != nullptr) fill(ctx.rowsCb[i], samples);
    if (ctx.rowsCr[i] != nullptr) fill(ctx.rowsCr[i], samples);
  }
  for (int i = 0; i < 8; ++i) {
    if (ctx.halfRowsCb[i] != nullptr) fill(ctx.halfRowsCb[i], samples / 2);
    if (ctx.halfRowsCr[i] != nullptr) fill(ctx.halfRowsCr[i], samples / 2);
  }
}

TEST_F(JpegKernels, RowWritersMatchPortable) {
  if (!JpegUseVector()) GTEST_SKIP() << "no vector kernels on this processor or in this build";
  struct Layout {
    JpegSampling sampling;
    bool grey;
  };
  const Layout layouts[] = {{H1V1, true}, {H1V1, false}, {H2V1, false}, {H2V2, false}};
  const uint32_t widths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 63, 100, 641};
  Random rnd{777};
  for (const Layout& layout : layouts) {
    for (uint32_t width : widths) {
      // Heights that leave the last MCU row whole, cut to one line, and cut
      // to an odd number of lines.
      for (uint32_t height : {16u, 17u, 23u}) {
        SCOPED_TRACE(::testing::Message() << "layout " << layout.sampling << (layout.grey ? " grey" : "") << " "
                                          << width << "x" << height);
        SetUpFrame(ctx_, layout.sampling, layout.grey, width, height, rnd);
        if (HasFatalFailure()) return;
        const std::size_t image = std::size_t{ctx_.stride} * height;
        std::vector<uint8_t> wide(image), portable(image);
        for (uint32_t row = 0; row < ctx_.mcuRows; ++row) {
          // A whole row, and a resumed one from a block column on.
          for (int resume = 0; resume < 2; ++resume) {
            const uint32_t resumeMcu = resume ? rnd.Next() % ctx_.blocksPerRow : 0;
            for (int pass = 0; pass < 2; ++pass) {
              JpegAllowVector(pass == 0);
              std::memset(ctx_.pixels, 0, image);
              ctx_.rowState = resume ? RowResume : RowNormal;
              ctx_.resumeMcu = resumeMcu;
              if (layout.grey) {
                JpegWriteGreyRow(ctx_, row);
              } else {
                JpegWriteColorRow(ctx_, row, layout.sampling);
              }
              std::memcpy(pass == 0 ? wide.data() : portable.data(), ctx_.pixels, image);
            }
            ASSERT_EQ(wide, portable) << "row " << row << " resume at " << resumeMcu;
          }
        }
        JpegAllowVector(true);
        JpegFreeBitmap(ctx_);
        JpegPoolRelease(ctx_);
        std::memset(&ctx_, 0, sizeof(ctx_));
      }
    }
  }
}

}  // namespace
}  // namespace llc::testing
