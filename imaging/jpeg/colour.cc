// Reconstruction and colour output of the general decoder. Blocks go
// through the shared inverse DCT kernel, so that every frame takes the same
// transform as the baseline decoder: with the component's own table where
// it fits the kernel's 8-bit slots, else dequantised here (16-bit tables)
// and taken with a table of ones. Upsampling replicates samples by the
// integral ratios of the sampling factors, as libjpeg-turbo does without
// its fancy upsampling; grey frames and YCbCr with chroma 1 x 1 beside luma
// 1 x 1, 2 x 1 or 2 x 2 are written by the baseline decoder's row writers
// (bitmap.cc, with their vector kernels), the other layouts and colour
// spaces by the loops here.
#include "imaging/jpeg/colour.h"

#include <algorithm>
#include <cstring>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/kernels.h"

namespace llc {
namespace {

inline uint8_t GreyOf(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>((76 * r + 150 * g + 29 * b) >> 8);
}

// Natural indices of the coefficients at zig-zag positions 0 to 9, the
// ones that the smoothing may predict.
constexpr int kSmoothed[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};

// Weights (in 1/256 of the DC difference, in units of the coefficient's
// quantiser) of the DC values of the 5 x 5 neighbourhood, row by row, for
// each of the ten coefficients, when a block has only its DC: a wide kernel
// that also smooths the DC itself.
constexpr int16_t kWide[10][25] = {
    // DC
    {-2, -6, -8, -6, -2, -6, 6, 42, 6, -6, -8, 42, 152, 42, -8, -6, 6, 42, 6, -6, -2, -6, -8, -6, -2},
    // AC01
    {-1, -1, 0, 1, 1, -3, 13, 0, -13, 3, -3, 38, 0, -38, 3, -3, 13, 0, -13, 3, -1, -1, 0, 1, 1},
    // AC10
    {-1, -3, -3, -3, -1, -1, 13, 38, 13, -1, 0, 0, 0, 0, 0, 1, -13, -38, -13, 1, 1, 3, 3, 3, 1},
    // AC20
    {0, 0, 1, 0, 0, 0, 2, 7, 2, 0, 0, -5, -14, -5, 0, 0, 2, 7, 2, 0, 0, 0, 1, 0, 0},
    // AC11
    {-1, 0, 0, 0, 1, 0, 9, 0, -9, 0, 0, 0, 0, 0, 0, 0, -9, 0, 9, 0, 1, 0, 0, 0, -1},
    // AC02
    {0, 0, 0, 0, 0, 0, 2, -5, 2, 0, 1, 7, -14, 7, 1, 0, 2, -5, 2, 0, 0, 0, 0, 0, 0},
    // AC03
    {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 2, 0, -2, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0},
    // AC12
    {0, 0, 0, 0, 0, 0, 1, -3, 1, 0, 0, 0, 0, 0, 0, 0, -1, 3, -1, 0, 0, 0, 0, 0, 0},
    // AC21
    {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, -3, 0, 3, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0},
    // AC30
    {0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0},
};

// The weights for the five lowest coefficients of a block that has more
// than its DC.
constexpr int8_t kNarrow[5][25] = {
    // AC01
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -7, 50, 0, -50, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // AC10
    {0, 0, -7, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, -50, 0, 0, 0, 0, 7, 0, 0},
    // AC20
    {0, 0, -1, 0, 0, 0, 0, 13, 0, 0, 0, 0, -24, 0, 0, 0, 0, 13, 0, 0, 0, 0, -1, 0, 0},
    // AC11
    {0, -1, 0, 1, 0, -1, 10, 0, -10, 1, 0, 0, 0, 0, 0, 1, -10, 0, 10, -1, 0, 1, 0, -1, 0},
    // AC02
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 13, -24, 13, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// A coefficient predicted from `num` (the weighted DC sum times the DC
// quantiser, in 1/256), in units of its own quantiser, rounded; when `al`
// bits of it are still to come its magnitude stays below 2^al (what the
// missing refinement would have shown); in 16 bits.
int32_t Predict(int64_t num, uint32_t q, int al) {
  const int64_t den = int64_t{q} << 8;
  const bool negative = num < 0;
  int64_t pred = ((int64_t{q} << 7) + (negative ? -num : num)) / den;
  if (al > 0 && pred >= (int64_t{1} << al)) pred = (int64_t{1} << al) - 1;
  // Kept as a 16-bit coefficient, as the stored ones are.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(negative ? -pred : pred)));
}

// The DC of the block at (dy, dx) from block (y, x), with the neighbours
// that the reference decoder takes at the picture's edges. Outside the
// picture the nearest edge block stands in, except that a block two rows
// away is taken only from an MCU row at most one away from the block's own
// (or from its own MCU row); otherwise the block one row nearer stands in.
// In a picture two blocks wide the block two to the right of the first, and
// both to the right of the second, are the first block.
int64_t DcAt(const JpegComponent& k, uint32_t lastRow, int64_t y, int64_t x, int dy, int dx) {
  const int64_t v = k.smoothV, r = y / v, j = y % v;
  const int64_t rows = r < lastRow ? v : std::max<int64_t>(1, int64_t{k.heightBlocks} - int64_t{lastRow} * v);
  if (dy == -2 && !(j >= 2 || r >= 2)) dy = -1;
  if (dy == 2 && !(j < rows - 2 || r + 1 < lastRow)) dy = 1;
  y += dy;
  if (y < 0) y = 0;
  if (y >= k.heightBlocks) y = k.heightBlocks - 1;
  if (k.widthBlocks == 2 && dx > 0 && x + dx >= 2) {
    x = 0;
  } else {
    x += dx;
    if (x < 0) x = 0;
    if (x >= k.widthBlocks) x = k.widthBlocks - 1;
  }
  return int64_t{k.coef[(static_cast<std::size_t>(y) % k.storedRows * k.storeWide + static_cast<std::size_t>(x)) * 64]};
}

// Fills the predicted coefficients of a block whose coefficients are not
// all known, from the 5 x 5 DC values around it. A block row with only its
// DC takes the wide kernel (its DC included, which is never clamped);
// otherwise the five lowest AC coefficients that are still zero and not
// fully known take the narrow one.
void Smooth(const JpegComponent& k, uint32_t lastRow, uint32_t br, uint32_t bx, bool reached, int32_t* ws) {
  const int8_t* bits = reached ? k.scanBits : k.priorBits;
  if (bits[0] < 0) return;  // no DC yet: nothing to predict from
  int64_t dc[25];
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) dc[(dy + 2) * 5 + dx + 2] = DcAt(k, lastRow, br, bx, dy, dx);
  }
  const int64_t q00 = k.quant[0];
  bool dcOnly = true;
  for (int i = 1; i < 10; ++i) dcOnly = dcOnly && bits[i] < 0;
  if (dcOnly) {
    for (int i = 0; i < 10; ++i) {
      int64_t sum = 0;
      for (int j = 0; j < 25; ++j) sum += kWide[i][j] * dc[j];
      const int at = kSmoothed[i];
      if (i == 0 || ws[at] == 0) ws[at] = Predict(q00 * sum, k.quant[at], i == 0 ? 0 : bits[i]);
    }
    return;
  }
  for (int i = 1; i < 6; ++i) {
    const int al = bits[i];
    const int at = kSmoothed[i];
    if (al == 0 || ws[at] != 0) continue;
    int64_t sum = 0;
    for (int j = 0; j < 25; ++j) sum += kNarrow[i - 1][j] * dc[j];
    ws[at] = Predict(q00 * sum, k.quant[at], al);
  }
}

// The transform's table slot for a component: its own quantisation table in
// slot c (c below 3) when every entry is 1 to 255, so that the kernel
// dequantises as it loads (the same products: a coefficient times at most
// 255 never wraps, so zero coefficients stay the zeros the kernel's
// shortcuts test); else the table of ones in slot 3, the blocks dequantised
// before the transform.
constexpr uint32_t kOnesSlot = 3;
uint32_t QuantSlot(JpegGeneral& g, uint32_t c) {
  const JpegComponent& k = g.frame.comp[c];
  if (c >= kOnesSlot) return kOnesSlot;
  for (int i = 0; i < 64; ++i) {
    if (k.quant[i] == 0 || k.quant[i] > 255) return kOnesSlot;
  }
  for (int i = 0; i < 64; ++i) g.base.quant[c][i] = static_cast<uint8_t>(k.quant[i]);
  return c;
}

// One block's samples (its coefficients in the form its table slot takes,
// each in the 16-bit range; changed by the call): libjpeg-turbo's samples.
// A block of a damaged or cut picture, and one whose coefficients are so
// large that the fast transform could part from that (a legal stream that
// no encoder writes), takes the 16-bit transform; every other block the
// fast kernel.
//
// The fast transform gives a block the samples of libjpeg-turbo's 16-bit
// one (JpegIdctBlockWords) when its dequantised coefficients d have
// |d0| + 2 (|d1| + ... + |d63|) at most kJpegFastBound (4000): every sample
// then lies within |d0| / 8 + (|d1| + ... + |d63|) / 4 <= 500 of the
// centre, where the range-limit table clamps as that transform saturates,
// and every word of that transform stays far from wrapping (its first
// pass's results within 4 |d0| + 4 sqrt(2) (|d1| + ...) < 12600, and a sum
// of two of them within 16 bits). Every block that an encoder makes from a
// picture passes, but for rare ones of great contrast. For a table in the
// kernel's slot the kernel takes the sum from the products it already holds
// (JpegIdctBlockBounded), so the common block pays no extra pass; for the
// table of ones it is taken here, before the block is dequantised.
void TransformBlock(const JpegGeneral& g, const JpegComponent& k, int32_t* block, int32_t* const rows[8],
                    uint32_t slot) {
  if (g.warnings == 0) {
    if (slot != kOnesSlot) {
      if (JpegIdctBlockBounded(g.base, block, rows, slot)) return;
    } else if (JpegWithinFastBound(block, k.quant)) {
      for (int i = 0; i < 64; ++i) block[i] = static_cast<int32_t>(static_cast<uint32_t>(block[i]) * k.quant[i]);
      JpegIdctBlock(g.base, block, rows, slot);
      return;
    }
  }
  JpegIdctBlockWords(block, k.quant, rows);
}

void ReconstructComponent(JpegGeneral& g, JpegComponent& k, uint32_t row, uint32_t slot) {
  int32_t block[64];
  int32_t* rows[8];
  for (uint32_t by = 0; by < k.v; ++by) {
    const uint32_t br = row * k.v + by;
    if (br >= k.heightBlocks) break;  // below the picture: never shown
    for (uint32_t bx = 0; bx < k.widthBlocks; ++bx) {
      const int16_t* coef = k.coef + (std::size_t{br % k.storedRows} * k.storeWide + bx) * 64;
      for (int i = 0; i < 64; ++i) block[i] = coef[i];
      if (k.smooth) Smooth(k, g.frame.smoothRows - 1, br, bx, br / k.smoothV < g.reachedRows, block);
      for (int i = 0; i < 8; ++i) rows[i] = k.samples + std::size_t{by * 8 + i} * k.sampleStride + bx * 8;
      TransformBlock(g, k, block, rows, slot);
    }
  }
}

// The row writers' layout for the frame, with their row pointers set to
// the components' sample lines.
void WriterLayout(JpegGeneral& g, JpegColourOut* out) {
  JpegFrame& f = g.frame;
  JpegDecCtx& b = g.base;
  out->sampling = kSamplingNone;
  out->grey = false;
  if (g.colourSpace == LLC_JPEG_COLOUR_GREY && f.count == 1) {
    out->grey = true;
  } else if (g.colourSpace == LLC_JPEG_COLOUR_YCBCR && f.count == 3 && f.comp[1].h == 1 && f.comp[1].v == 1 &&
             f.comp[2].h == 1 && f.comp[2].v == 1) {
    const JpegComponent& y = f.comp[0];
    if (y.h == 1 && y.v == 1) out->sampling = H1V1;
    if (y.h == 2 && y.v == 1) out->sampling = H2V1;
    if (y.h == 2 && y.v == 2) out->sampling = H2V2;
  }
  if (!out->grey && out->sampling == kSamplingNone) return;
  b.mcuRows = f.mcusY;
  b.rowState = RowNormal;
  const JpegComponent& luma = f.comp[0];
  for (uint32_t l = 0; l < 8u * luma.v; ++l) b.rowsY[l] = luma.samples + std::size_t{l} * luma.sampleStride;
  if (out->grey) return;
  for (uint32_t l = 0; l < 8; ++l) {
    int32_t* cb = f.comp[1].samples + std::size_t{l} * f.comp[1].sampleStride;
    int32_t* cr = f.comp[2].samples + std::size_t{l} * f.comp[2].sampleStride;
    b.rowsCb[l] = b.halfRowsCb[l] = cb;
    b.rowsCr[l] = b.halfRowsCr[l] = cr;
  }
}

}  // namespace

uint32_t JpegColourSetup(JpegGeneral& g, JpegColourOut* out) {
  JpegFrame& f = g.frame;
  std::memset(g.base.quant[kOnesSlot], 1, 64);  // for blocks dequantised before the transform
  for (uint32_t c = 0; c < f.count; ++c) {
    JpegComponent& k = f.comp[c];
    k.sampleStride = k.storeWide * 8;
    k.samples = static_cast<int32_t*>(JpegPoolAlloc(g.base, k.sampleStride * k.v * 8 * 4));
    k.column = static_cast<uint32_t*>(JpegPoolAlloc(g.base, f.width * 4));
    if (k.samples == nullptr || k.column == nullptr) return kJpegNoMemory;
    const uint32_t ratio = f.hmax / k.h;
    for (uint32_t x = 0; x < f.width; ++x) k.column[x] = x / ratio;
  }
  JpegBuildColorTables(g.base);
  out->lines = 8u * f.vmax;
  WriterLayout(g, out);
  return kJpegOk;
}

void JpegColourTables(JpegGeneral& g, JpegColourOut& out) {
  for (uint32_t c = 0; c < g.frame.count; ++c) out.slot[c] = QuantSlot(g, c);
}

void JpegColourBlock(JpegGeneral& g, const JpegColourOut& out, uint32_t c, int32_t* block, uint32_t row, uint32_t by,
                     uint32_t bx) {
  JpegComponent& k = g.frame.comp[c];
  if (row * k.v + by >= k.heightBlocks || bx >= k.widthBlocks) return;  // never shown
  int32_t* rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = k.samples + std::size_t{by * 8 + i} * k.sampleStride + bx * 8;
  TransformBlock(g, k, block, rows, out.slot[c]);
}

void JpegColourRow(JpegGeneral& g, const JpegColourOut& out, uint32_t row) {
  JpegFrame& f = g.frame;
  for (uint32_t c = 0; c < f.count; ++c) ReconstructComponent(g, f.comp[c], row, out.slot[c]);
  JpegColourWrite(g, out, row);
}

void JpegColourWrite(JpegGeneral& g, const JpegColourOut& out, uint32_t row) {
  JpegFrame& f = g.frame;
  if (out.grey) {
    JpegWriteGreyRow(g.base, row);
    return;
  }
  if (out.sampling != kSamplingNone) {
    JpegWriteColorRow(g.base, row, out.sampling);
    return;
  }
  const uint32_t first = row * out.lines;
  const uint32_t lines = f.height - first < out.lines ? f.height - first : out.lines;
  const JpegDecCtx& b = g.base;
  const uint8_t* limit = b.rangeLimit;
  const uint32_t width = f.width;
  for (uint32_t l = 0; l < lines; ++l) {
    uint8_t* dst = b.pixels + std::size_t{first + l} * b.stride;
    const int32_t* line[4] = {};
    const uint32_t* col[4] = {};
    for (uint32_t c = 0; c < f.count; ++c) {
      const JpegComponent& k = f.comp[c];
      line[c] = k.samples + std::size_t{l * k.v / f.vmax} * k.sampleStride;
      col[c] = k.column;
    }
    switch (g.colourSpace) {
      case LLC_JPEG_COLOUR_GREY:
        for (uint32_t x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(line[0][x]);
        break;
      case LLC_JPEG_COLOUR_RGB:
        for (uint32_t x = 0; x < width; ++x) {
          dst[x] = GreyOf(static_cast<uint32_t>(line[0][col[0][x]]), static_cast<uint32_t>(line[1][col[1][x]]),
                          static_cast<uint32_t>(line[2][col[2][x]]));
        }
        break;
      case LLC_JPEG_COLOUR_YCBCR:
      case LLC_JPEG_COLOUR_YCCK:
      case LLC_JPEG_COLOUR_CMYK: {
        const bool ycc = g.colourSpace != LLC_JPEG_COLOUR_CMYK;
        const bool four = g.colourSpace != LLC_JPEG_COLOUR_YCBCR;
        for (uint32_t x = 0; x < width; ++x) {
          uint32_t r = static_cast<uint32_t>(line[0][col[0][x]]);
          uint32_t gr = static_cast<uint32_t>(line[1][col[1][x]]);
          uint32_t bl = static_cast<uint32_t>(line[2][col[2][x]]);
          if (ycc) {
            const int32_t y = static_cast<int32_t>(r), cb = static_cast<int32_t>(gr), cr = static_cast<int32_t>(bl);
            r = limit[y + b.crToR[cr]];
            gr = limit[y + ((b.cbToG[cb] + b.crToG[cr]) >> 16)];
            bl = limit[y + b.cbToB[cb]];
          }
          if (four) {
            // YCCK: C, M, Y are the complements of the YCbCr colour. Then the
            // inverted ink of Adobe's CMYK: R = C x K / 255 and so on.
            if (ycc) {
              r = 255 - r;
              gr = 255 - gr;
              bl = 255 - bl;
            }
            const uint32_t kk = static_cast<uint32_t>(line[3][col[3][x]]);
            r = r * kk / 255;
            gr = gr * kk / 255;
            bl = bl * kk / 255;
          }
          dst[x] = GreyOf(r, gr, bl);
        }
        break;
      }
      default: break;
    }
  }
}

// Smoothing, as the reference decoder does it for a progressive picture:
// only when every component has nonzero quantisers for the ten
// coefficients involved and its DC, and the scans begun leave bits of one
// of the five lowest AC coefficients of some component to come (a scan cut
// short counts as begun: its data is not looked at here).
void JpegSmoothPrepare(JpegGeneral& g) {
  JpegFrame& f = g.frame;
  if (!f.progressive) return;
  bool useful = false;
  for (uint32_t c = 0; c < f.count; ++c) {
    const JpegComponent& k = f.comp[c];
    if (k.scanBits[0] < 0) return;
    for (int i = 0; i < 10; ++i) {
      if (k.quant[kSmoothed[i]] == 0) return;
    }
    for (int i = 1; i < 6; ++i) useful = useful || k.scanBits[i] != 0;
  }
  if (!useful) return;
  for (uint32_t c = 0; c < f.count; ++c) f.comp[c].smooth = true;
}

}  // namespace llc
