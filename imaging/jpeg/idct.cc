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
#include <cstring>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/kernels.h"

namespace llc {
namespace {

using U = uint32_t;

inline U Sra(U v, int n) { return static_cast<U>(static_cast<int32_t>(v) >> n); }

constexpr U C0_298 = 2446, C0_390 = 3196, C0_541 = 4433, C0_765 = 6270, C0_899 = 7373, C1_175 = 9633,
            C1_501 = 12299, C1_847 = 15137, C1_961 = 16069, C2_053 = 16819, C2_562 = 20995, C3_072 = 25172;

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

  y[0] = e10 + o3;
  y[7] = e10 - o3;
  y[1] = e11 + o2;
  y[6] = e11 - o2;
  y[2] = e12 + o1;
  y[5] = e12 - o1;
  y[3] = e13 + o0;
  y[4] = e13 - o0;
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

namespace {

// A centred sample clamped to 0..255.
inline int32_t Clamp(U centred) {
  const int32_t v = static_cast<int32_t>(centred) + 128;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The portable transform; its results beyond the sample range go through the
// range-limit table (which wraps far outside it) or, with `saturate`, are
// clamped to 0..255.
template <bool saturate>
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
      const int32_t v = saturate ? Clamp(Sra(w[0] + 16, 5)) : limit[Sra(w[0] + 16, 5) & 1023];
      for (int x = 0; x < 8; ++x) out[x] = v;
      continue;
    }
    Idct1D(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], y);
    for (int x = 0; x < 8; ++x) out[x] = saturate ? Clamp(Sra(y[x] + 131072, 18)) : limit[Sra(y[x] + 131072, 18) & 1023];
  }
}

}  // namespace

void JpegIdctBlockPortable(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  IdctPortable<false>(ctx, coef, rows, table);
}

void JpegIdctBlockSaturating(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  IdctPortable<true>(ctx, coef, rows, table);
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
