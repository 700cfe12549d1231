// Reconstruction: the range-limit table, the integer inverse DCT (LL&M with
// 13-bit constants and 2 extra bits between passes), and the per-row
// reconstruction (half-width chroma is replicated by the colour writer).
// The row functions take the vector form of the block transform where the
// processor has it (AVX2: kernels_avx2.cc; NEON: kernels_neon.cc; the same
// bytes).
//
// The transform runs in 32-bit two's-complement arithmetic. It is written on
// unsigned integers with explicit arithmetic shifts so that the coefficients
// of a corrupt scan wrap as on any 32-bit machine instead of overflowing.
// Beside it, for the general decoder's damaged pictures and out-of-range
// blocks, the 16-bit transform of libjpeg-turbo's vector code in portable
// form (JpegIdctBlockWords).
#include <cstring>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/kernels.h"

namespace llc {
namespace {

using U = uint32_t;

inline U Sra(U v, int n) { return static_cast<U>(static_cast<int32_t>(v) >> n); }

constexpr U C0_298 = 2446, C0_390 = 3196, C0_541 = 4433, C0_765 = 6270, C0_899 = 7373, C1_175 = 9633,
            C1_501 = 12299, C1_847 = 15137, C1_961 = 16069, C2_053 = 16819, C2_562 = 20995, C3_072 = 25172;

// The last step of the one-dimensional transform: the even part's e and the
// odd part's o into y0..y7.
inline void Outputs(U e10, U e11, U e12, U e13, U o0, U o1, U o2, U o3, U y[8]) {
  y[0] = e10 + o3;
  y[7] = e10 - o3;
  y[1] = e11 + o2;
  y[6] = e11 - o2;
  y[2] = e12 + o1;
  y[5] = e12 - o1;
  y[3] = e13 + o0;
  y[4] = e13 - o0;
}

// One-dimensional transform of a0..a7 into y0..y7 (not yet scaled).
inline void Idct1D(U a0, U a1, U a2, U a3, U a4, U a5, U a6, U a7, U y[8]) {
  U z1 = (a2 + a6) * C0_541;
  U t2 = z1 - a6 * C1_847;
  U t3 = z1 + a2 * C0_765;
  U t0 = (a0 + a4) << 13;
  U t1 = (a0 - a4) << 13;
  U e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;

  z1 = a7 + a1;
  U z2 = a5 + a3;
  U z3 = a7 + a3;
  U z4 = a5 + a1;
  U z5 = (z3 + z4) * C1_175;
  z1 *= 0u - C0_899;
  z2 *= 0u - C2_562;
  z3 = z3 * (0u - C1_961) + z5;
  z4 = z4 * (0u - C0_390) + z5;
  U o0 = a7 * C0_298 + z1 + z3;
  U o1 = a5 * C2_053 + z2 + z4;
  U o2 = a3 * C3_072 + z2 + z3;
  U o3 = a1 * C1_501 + z1 + z4;

  Outputs(e10, e11, e12, e13, o0, o1, o2, o3, y);
}

using BlockFn = void (*)(const JpegDecCtx&, const int32_t*, int32_t* const[8], uint32_t);

BlockFn BlockKernel() {
#if LLC_JPEG_AVX2
  if (JpegUseVector()) return JpegIdctBlockAvx2;
#elif LLC_JPEG_NEON
  if (JpegUseVector()) return JpegIdctBlockNeon;
#endif
  return JpegIdctBlockPortable;
}

// A block's samples at `column` of eight sample rows.
struct BlockWriter {
  const JpegDecCtx& ctx;
  BlockFn block;
  void operator()(const int32_t* coef, int32_t* const* rows, uint32_t column, uint32_t table) const {
    int32_t* out[8];
    for (int r = 0; r < 8; ++r) out[r] = rows[r] + column;
    block(ctx, coef, out, table);
  }
};

}  // namespace

uint32_t JpegBuildRangeLimit(JpegDecCtx& ctx) {
  uint8_t* table = static_cast<uint8_t*>(JpegPoolAlloc(ctx, kRangeLimitBytes));
  if (table == nullptr) return kJpegNoMemory;
  uint8_t* r = table + 256;
  // -256..-1 stay 0 (the pool hands out zeroed bytes).
  for (int i = 0; i < 256; ++i) r[i] = static_cast<uint8_t>(i);
  std::memset(r + 256, 255, 384);
  std::memset(r + 640, 0, 384);
  for (int i = 0; i < 128; ++i) r[1024 + i] = static_cast<uint8_t>(i);
  ctx.rangeLimit = r;
  return kJpegOk;
}

void JpegIdctBlock(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  BlockKernel()(ctx, coef, rows, table);
}

bool JpegIdctBlockBounded(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
#if LLC_JPEG_AVX2
  if (JpegUseVector()) return JpegIdctBlockBoundedAvx2(ctx, coef, rows, table);
#elif LLC_JPEG_NEON
  if (JpegUseVector()) return JpegIdctBlockBoundedNeon(ctx, coef, rows, table);
#endif
  return JpegIdctBlockBoundedPortable(ctx, coef, rows, table);
}

namespace {

// The portable transform; its results beyond the sample range go through
// the range-limit table (which wraps far outside it).
void IdctPortable(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  const uint8_t* q = ctx.quant[table & 3];
  const uint8_t* limit = ctx.rangeLimit + 128;
  U ws[64];
  U y[8];
  for (int c = 0; c < 8; ++c) {
    const int32_t* in = coef + c;
    if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
      U dc = static_cast<U>(in[0]) * q[c] << 2;
      for (int r = 0; r < 8; ++r) ws[8 * r + c] = dc;
      continue;
    }
    Idct1D(static_cast<U>(in[0]) * q[c], static_cast<U>(in[8]) * q[8 + c], static_cast<U>(in[16]) * q[16 + c],
           static_cast<U>(in[24]) * q[24 + c], static_cast<U>(in[32]) * q[32 + c],
           static_cast<U>(in[40]) * q[40 + c], static_cast<U>(in[48]) * q[48 + c],
           static_cast<U>(in[56]) * q[56 + c], y);
    for (int r = 0; r < 8; ++r) ws[8 * r + c] = Sra(y[r] + 1024, 11);
  }
  for (int r = 0; r < 8; ++r) {
    const U* w = ws + 8 * r;
    int32_t* out = rows[r];
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      const int32_t v = limit[Sra(w[0] + 16, 5) & 1023];
      for (int x = 0; x < 8; ++x) out[x] = v;
      continue;
    }
    Idct1D(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], y);
    for (int x = 0; x < 8; ++x) out[x] = limit[Sra(y[x] + 131072, 18) & 1023];
  }
}

// The 16-bit transform of libjpeg-turbo's vector code, step by step: a
// 16-bit word wraps where that code adds or shifts words (the dequantising
// multiply, the sums of two inputs that feed a product pair), the products
// and their sums are 32-bit, each pass's results saturate to 16 bits, and
// the samples to -128..127 before the centre is added. A block whose rows 1
// to 7 hold no coefficient skips the first pass: its columns are the
// dequantised first row shifted left by 2, in 16 bits.
inline int32_t Word(U v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int32_t SatWord(U v) {
  const int32_t s = static_cast<int32_t>(v);
  return s < -32768 ? -32768 : s > 32767 ? 32767 : s;
}
// a * ca + b * cb of two words, in 32 bits.
inline U Pair(int32_t a, int32_t ca, int32_t b, int32_t cb) {
  return static_cast<U>(a) * static_cast<U>(ca) + static_cast<U>(b) * static_cast<U>(cb);
}

void Idct1DWords(const int32_t in[8], U y[8]) {
  const int32_t c0_298 = C0_298, c0_390 = C0_390, c0_541 = C0_541, c0_765 = C0_765, c0_899 = C0_899,
                c1_175 = C1_175, c1_501 = C1_501, c1_847 = C1_847, c1_961 = C1_961, c2_053 = C2_053,
                c2_562 = C2_562, c3_072 = C3_072;
  const U t3 = Pair(in[2], c0_541 + c0_765, in[6], c0_541);
  const U t2 = Pair(in[2], c0_541, in[6], c0_541 - c1_847);
  const U t0 = static_cast<U>(Word(static_cast<U>(in[0]) + static_cast<U>(in[4]))) << 13;
  const U t1 = static_cast<U>(Word(static_cast<U>(in[0]) - static_cast<U>(in[4]))) << 13;
  const U e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;

  const int32_t z3 = Word(static_cast<U>(in[7]) + static_cast<U>(in[3]));
  const int32_t z4 = Word(static_cast<U>(in[5]) + static_cast<U>(in[1]));
  const U z3p = Pair(z3, c1_175 - c1_961, z4, c1_175);
  const U z4p = Pair(z3, c1_175, z4, c1_175 - c0_390);
  const U o0 = Pair(in[7], c0_298 - c0_899, in[1], -c0_899) + z3p;
  const U o3 = Pair(in[7], -c0_899, in[1], c1_501 - c0_899) + z4p;
  const U o1 = Pair(in[5], c2_053 - c2_562, in[3], -c2_562) + z4p;
  const U o2 = Pair(in[5], -c2_562, in[3], c3_072 - c2_562) + z3p;

  Outputs(e10, e11, e12, e13, o0, o1, o2, o3, y);
}

}  // namespace

void JpegIdctBlockPortable(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  IdctPortable(ctx, coef, rows, table);
}

bool JpegIdctBlockBoundedPortable(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8],
                                  uint32_t table) {
  if (!JpegWithinFastBound(coef, ctx.quant[table & 3])) return false;
  IdctPortable(ctx, coef, rows, table);
  return true;
}

void JpegIdctBlockWords(const int32_t* coef, const uint16_t* quant, int32_t* const rows[8]) {
  int32_t d[64], ws[64];
  bool rowsEmpty = true;
  for (int i = 0; i < 64; ++i) {
    const int32_t c = Word(static_cast<U>(coef[i]));
    if (i >= 8 && c != 0) rowsEmpty = false;
    d[i] = Word(static_cast<U>(c) * quant[i]);
  }
  int32_t in[8];
  U y[8];
  for (int c = 0; c < 8; ++c) {
    if (rowsEmpty) {
      for (int r = 0; r < 8; ++r) ws[8 * r + c] = Word(static_cast<U>(d[c]) << 2);
      continue;
    }
    for (int r = 0; r < 8; ++r) in[r] = d[8 * r + c];
    Idct1DWords(in, y);
    for (int r = 0; r < 8; ++r) ws[8 * r + c] = SatWord(Sra(y[r] + 1024, 11));
  }
  for (int r = 0; r < 8; ++r) {
    Idct1DWords(ws + 8 * r, y);
    for (int x = 0; x < 8; ++x) {
      const int32_t v = SatWord(Sra(y[x] + 131072, 18));
      rows[r][x] = (v < -128 ? -128 : v > 127 ? 127 : v) + 128;
    }
  }
}

void JpegIdctGreyRow(JpegDecCtx& ctx) {
  const BlockWriter idctAt{ctx, BlockKernel()};
  for (uint32_t b = 0; b < ctx.blocksPerRow; ++b) idctAt(ctx.coefY + b * 64, ctx.rowsY, 8 * b, ctx.quantSel[0]);
}

void JpegIdctColorRow(JpegDecCtx& ctx, JpegSampling sampling) {
  const BlockWriter idctAt{ctx, BlockKernel()};
  if (sampling == H1V1) {
    for (uint32_t m = 0; m < ctx.blocksPerRow; ++m) {
      idctAt(ctx.coefY + m * 64, ctx.rowsY, 8 * m, ctx.quantSel[0]);
      idctAt(ctx.coefCb + m * 64, ctx.rowsCb, 8 * m, ctx.quantSel[1]);
      idctAt(ctx.coefCr + m * 64, ctx.rowsCr, 8 * m, ctx.quantSel[2]);
    }
    return;
  }
  const bool h2v2 = sampling == H2V2;
  for (uint32_t m = 0; m < ctx.chromaBlocksPerRow; ++m) {
    uint32_t b = 2 * m;
    const uint32_t y = ctx.quantSel[0];
    idctAt(ctx.coefY + b * 64, ctx.rowsY, 16 * m, y);
    idctAt(ctx.coefY + (b + 1) * 64, ctx.rowsY, 16 * m + 8, y);
    if (h2v2) {
      idctAt(ctx.coefYLower + b * 64, ctx.rowsY + 8, 16 * m, y);
      idctAt(ctx.coefYLower + (b + 1) * 64, ctx.rowsY + 8, 16 * m + 8, y);
    }
    idctAt(ctx.coefCb + m * 64, ctx.halfRowsCb, 8 * m, ctx.quantSel[1]);
    idctAt(ctx.coefCr + m * 64, ctx.halfRowsCr, 8 * m, ctx.quantSel[2]);
  }
}

}  // namespace llc
