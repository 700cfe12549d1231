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

#include <cstring>

#include "imaging/jpeg/decoder.h"

namespace llc {
namespace {

inline uint8_t GreyOf(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>((76 * r + 150 * g + 29 * b) >> 8);
}

// Natural indices of the five coefficients that the smoothing predicts (zig-zag
// positions 1 to 5): AC01, AC10, AC20, AC11, AC02.
constexpr int kSmoothed[5] = {1, 8, 16, 9, 2};

// The prediction of T.81 K.8.2 for one low-frequency coefficient of a block
// whose coefficients are not all known: from the DC values of its 3 x 3
// neighbourhood, in units of the coefficient's quantiser, rounded; when `al`
// bits of it are still to come its magnitude stays below 2^al (what the
// missing refinement would have shown).
int32_t Predict(int64_t num, uint32_t q, int al) {
  const int64_t den = int64_t{q} << 8;
  const bool negative = num < 0;
  int64_t pred = ((int64_t{q} << 7) + (negative ? -num : num)) / den;
  if (al > 0 && pred >= (int64_t{1} << al)) pred = (int64_t{1} << al) - 1;
  return static_cast<int32_t>(negative ? -pred : pred);
}

// Fills the predicted coefficients that are still zero and not fully known
// (T.81 K.8.2 with its constants in 1/256: 1.13885 / 8 ~ 36/256,
// 0.27881 / 8 ~ 9/256, 0.16213 / 8 ~ 5/256).
void Smooth(const JpegComponent& k, uint32_t br, uint32_t bx, int32_t* ws) {
  auto dc = [&](int dy, int dx) {
    int64_t y = static_cast<int64_t>(br) + dy, x = static_cast<int64_t>(bx) + dx;
    if (y < 0) y = 0;
    if (y >= k.heightBlocks) y = k.heightBlocks - 1;
    if (x < 0) x = 0;
    if (x >= k.widthBlocks) x = k.widthBlocks - 1;
    return int64_t{k.coef[(static_cast<std::size_t>(y) % k.storedRows * k.storeWide + static_cast<std::size_t>(x)) * 64]};
  };
  const int64_t dc1 = dc(-1, -1), dc2 = dc(-1, 0), dc3 = dc(-1, 1), dc4 = dc(0, -1), dc5 = dc(0, 0), dc6 = dc(0, 1),
                dc7 = dc(1, -1), dc8 = dc(1, 0), dc9 = dc(1, 1);
  const int64_t q00 = k.quant[0];
  const int64_t num[5] = {36 * q00 * (dc4 - dc6), 36 * q00 * (dc2 - dc8), 9 * q00 * (dc2 + dc8 - 2 * dc5),
                          5 * q00 * (dc1 - dc3 - dc7 + dc9), 9 * q00 * (dc4 + dc6 - 2 * dc5)};
  for (int i = 0; i < 5; ++i) {
    const int al = k.coefBits[i + 1];
    const int at = kSmoothed[i];
    if (al != 0 && ws[at] == 0) ws[at] = Predict(num[i], k.quant[at], al);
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

void ReconstructComponent(JpegGeneral& g, JpegComponent& k, uint32_t row, uint32_t slot) {
  int32_t block[64];
  int32_t* rows[8];
  for (uint32_t by = 0; by < k.v; ++by) {
    const uint32_t br = row * k.v + by;
    if (br >= k.heightBlocks) break;  // below the picture: never shown
    for (uint32_t bx = 0; bx < k.widthBlocks; ++bx) {
      const int16_t* coef = k.coef + (std::size_t{br % k.storedRows} * k.storeWide + bx) * 64;
      for (int i = 0; i < 64; ++i) block[i] = coef[i];
      if (k.smooth) Smooth(k, br, bx, block);
      if (slot == kOnesSlot) {
        for (int i = 0; i < 64; ++i) {
          block[i] = static_cast<int32_t>(static_cast<uint32_t>(block[i]) * k.quant[i]);
        }
      }
      for (int i = 0; i < 8; ++i) rows[i] = k.samples + std::size_t{by * 8 + i} * k.sampleStride + bx * 8;
      JpegIdctBlock(g.base, block, rows, slot);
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
  const uint32_t slot = out.slot[c];
  if (slot == kOnesSlot) {
    for (int i = 0; i < 64; ++i) block[i] = static_cast<int32_t>(static_cast<uint32_t>(block[i]) * k.quant[i]);
  }
  int32_t* rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = k.samples + std::size_t{by * 8 + i} * k.sampleStride + bx * 8;
  JpegIdctBlock(g.base, block, rows, slot);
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
// only when every component has its DC coefficients, has nonzero
// quantisers for the coefficients involved, and some component still lacks
// bits of one of the five predicted ones.
void JpegSmoothPrepare(JpegGeneral& g) {
  JpegFrame& f = g.frame;
  if (!f.progressive) return;
  bool useful = false;
  for (uint32_t c = 0; c < f.count; ++c) {
    const JpegComponent& k = f.comp[c];
    if (k.coefBits[0] < 0 || k.quant[0] == 0) return;
    for (int i = 0; i < 5; ++i) {
      if (k.quant[kSmoothed[i]] == 0) return;
      if (k.coefBits[i + 1] != 0) useful = true;
    }
  }
  if (!useful) return;
  for (uint32_t c = 0; c < f.count; ++c) f.comp[c].smooth = true;
}

}  // namespace llc
