// The output bitmap (a whole 8-bit grey BMP file image in its own page
// block, rows top first), the colour conversion tables, and writing the
// lines of one MCU row into the bitmap.
#include <cstring>

#include "imaging/jpeg/decoder.h"
#include "port/port.h"

namespace llc {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// Pixels per metre from the frame's density, when it carries a unit.
uint32_t PixelsPerMetre(uint8_t unit, uint32_t density) {
  if (unit == 1) return static_cast<uint32_t>(static_cast<float>(density) * 39.37008f);
  if (unit == 2) return density * 100;
  return 0;
}

// Lines of MCU row `row` that lie inside the picture.
uint32_t LinesOf(const JpegDecCtx& ctx, uint32_t row, uint32_t n) {
  if (row + 1 < ctx.mcuRows) return n;
  uint32_t rest = ctx.height % n;
  return rest == 0 ? n : rest;
}

void EndOfWrite(JpegDecCtx& ctx) {
  if (ctx.rowState == RowResumeNext) {
    ctx.rowState = RowResume;
  } else if (ctx.rowState == RowResume) {
    ctx.rowState = RowNormal;
  }
}

}  // namespace

uint32_t JpegCreateBitmap(JpegDecCtx& ctx) {
  ctx.stride = (ctx.width + 3) & ~3u;
  std::size_t image = std::size_t{ctx.stride} * ctx.height;
  std::size_t bytes = image + kBmpHeaderBytes;
  uint8_t* b = static_cast<uint8_t*>(port::PagesAlloc(bytes));
  if (b == nullptr) return kJpegNoMemory;
  ctx.bitmap = b;
  ctx.bitmapBytes = bytes;
  ctx.pixels = b + kBmpHeaderBytes;
  b[0] = 'B';
  b[1] = 'M';
  Put32(b + 2, static_cast<uint32_t>(bytes));
  Put32(b + 10, kBmpHeaderBytes);
  Put32(b + 14, 40);
  Put32(b + 18, ctx.width);
  Put32(b + 22, 0u - ctx.height);
  Put16(b + 26, 1);
  Put16(b + 28, 8);
  Put32(b + 34, static_cast<uint32_t>(image));
  Put32(b + 38, PixelsPerMetre(ctx.densityUnit, ctx.xDensity));
  Put32(b + 42, PixelsPerMetre(ctx.densityUnit, ctx.yDensity));
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* entry = b + 54 + 4 * i;
    entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
  }
  return kJpegOk;
}

void JpegFreeBitmap(JpegDecCtx& ctx) {
  if (ctx.bitmap != nullptr) port::PagesFree(ctx.bitmap, ctx.bitmapBytes);
  ctx.bitmap = nullptr;
  ctx.pixels = nullptr;
  ctx.bitmapBytes = 0;
}

void JpegBuildColorTables(JpegDecCtx& ctx) {
  for (int i = 0; i < 256; ++i) {
    int32_t x = i - 128;
    ctx.crToR[i] = (91881 * x + 32768) >> 16;
    ctx.cbToB[i] = (116130 * x + 32768) >> 16;
    ctx.crToG[i] = -46802 * x;
    ctx.cbToG[i] = -22554 * x + 32768;
  }
}

void JpegWriteGreyRow(JpegDecCtx& ctx, uint32_t row) {
  const uint32_t lines = LinesOf(ctx, row, 8);
  const uint32_t from = ctx.rowState == RowResume ? ctx.resumeMcu * 8 : 0;
  // The samples are already clamped to 0..255, where the range limit is the
  // identity: a plain narrowing copy gives the same bytes.
  for (uint32_t l = 0; l < lines; ++l) {
    uint8_t* out = ctx.pixels + std::size_t{row * 8 + l} * ctx.stride;
    const int32_t* y = ctx.rowsY[l];
    for (uint32_t x = from; x < ctx.width; ++x) out[x] = static_cast<uint8_t>(y[x]);
  }
  EndOfWrite(ctx);
}

void JpegWriteColorRow(JpegDecCtx& ctx, uint32_t row, JpegSampling sampling) {
  const uint32_t n = sampling == H2V2 ? 16 : 8;
  const uint32_t lines = LinesOf(ctx, row, n);
  const uint32_t from = ctx.rowState == RowResume ? ctx.resumeMcu * 8 : 0;
  const uint8_t* limit = ctx.rangeLimit;
  const int32_t* crToR = ctx.crToR;
  const int32_t* cbToG = ctx.cbToG;
  const int32_t* crToG = ctx.crToG;
  const int32_t* cbToB = ctx.cbToB;
  auto grey = [limit](int32_t y, int32_t red, int32_t green, int32_t blue) {
    uint32_t r = limit[y + red];
    uint32_t g = limit[y + green];
    uint32_t b = limit[y + blue];
    return static_cast<uint8_t>((76 * r + 150 * g + 29 * b) >> 8);
  };
  for (uint32_t l = 0; l < lines; ++l) {
    uint8_t* out = ctx.pixels + std::size_t{row * n + l} * ctx.stride;
    const int32_t* ys = ctx.rowsY[l];
    if (sampling == H1V1) {
      const int32_t* cbs = ctx.rowsCb[l];
      const int32_t* crs = ctx.rowsCr[l];
      for (uint32_t x = from; x < ctx.width; ++x) {
        int32_t cb = cbs[x], cr = crs[x];
        out[x] = grey(ys[x], crToR[cr], (cbToG[cb] + crToG[cr]) >> 16, cbToB[cb]);
      }
    } else {
      // Chroma replicated on the fly: column x takes half-width sample x / 2,
      // and in 2 x 2 sampling line l takes half-width line l / 2.
      const uint32_t half = sampling == H2V2 ? l / 2 : l;
      const int32_t* cbs = ctx.halfRowsCb[half];
      const int32_t* crs = ctx.halfRowsCr[half];
      // `from` is a multiple of 8, so pixels come in pairs that share chroma.
      for (uint32_t x = from; x < ctx.width; x += 2) {
        int32_t cb = cbs[x >> 1], cr = crs[x >> 1];
        int32_t red = crToR[cr], green = (cbToG[cb] + crToG[cr]) >> 16, blue = cbToB[cb];
        out[x] = grey(ys[x], red, green, blue);
        if (x + 1 < ctx.width) out[x + 1] = grey(ys[x + 1], red, green, blue);
      }
    }
  }
  EndOfWrite(ctx);
}

}  // namespace llc
