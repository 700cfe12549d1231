// The decoder's driver: frame and row set-up from the work pool, the MCU row
// loop, and the entries of the baseline decoder (imaging/jpeg/entries.h: the
// guarded one without a length, the bounded one with a length, the bitmap
// release and the frame description).
#include <cstring>

#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/entries.h"
#include "imaging/jpeg/page_cache.h"
#include "llc/jpeg.h"
#include "port/port.h"

namespace llc {
namespace {

// A row decoded again more often than this ends the call: stray markers in
// some layouts would otherwise repeat a row without end.
constexpr int kMaxRowPasses = 8;

int32_t* PoolBlocks(JpegDecCtx& ctx, uint32_t bytes) { return static_cast<int32_t*>(JpegPoolAlloc(ctx, bytes)); }

uint32_t RowLoop(JpegDecCtx& ctx, JpegSampling sampling) {
  const bool grey = ctx.bitsPerPixel == 8;
  uint32_t r = 0;
  int passes = 0;
  while (r < ctx.mcuRows) {
    JpegRowStartReset(ctx);
    if (grey) {
      JpegDecodeGreyRow(ctx, r);
    } else {
      JpegDecodeColorRow(ctx, r, sampling);
    }
    JpegBetweenRowsMarker(ctx);
    if (grey) {
      JpegIdctGreyRow(ctx);
      JpegWriteGreyRow(ctx, r);
    } else {
      JpegIdctColorRow(ctx, sampling);
      JpegWriteColorRow(ctx, r, sampling);
    }
    if (ctx.rowState == RowNormal) {
      ++r;
      passes = 0;
    } else if (++passes >= kMaxRowPasses) {
      return kJpegBadStream;
    }
  }
  return kJpegOk;
}

}  // namespace

uint32_t JpegSetupFrame(JpegDecCtx& ctx, JpegSampling sampling) {
  JpegFrameGeometry(ctx, sampling);
  const bool colour = ctx.bitsPerPixel != 8;
  ctx.coefY = PoolBlocks(ctx, ctx.blocksPerRow * 256);
  if (ctx.coefY == nullptr) return kJpegNoMemory;
  if (colour) {
    ctx.coefCb = PoolBlocks(ctx, ctx.chromaBlocksPerRow * 256);
    ctx.coefCr = PoolBlocks(ctx, ctx.chromaBlocksPerRow * 256);
    if (ctx.coefCb == nullptr || ctx.coefCr == nullptr) return kJpegNoMemory;
    // The lower luma block row exists in 2 x 2 sampling only.
    if (sampling == H2V2) {
      ctx.coefYLower = PoolBlocks(ctx, ctx.blocksPerRow * 256);
      if (ctx.coefYLower == nullptr) return kJpegNoMemory;
    }
  }
  JpegMakeDerivedTable(ctx.acTables[0], &ctx.acDerived[0]);
  JpegMakeDerivedTable(ctx.dcTables[0], &ctx.dcDerived[0]);
  JpegMakeDerivedTable(ctx.dcTables[1], &ctx.dcDerived[1]);
  JpegMakeDerivedTable(ctx.acTables[1], &ctx.acDerived[1]);
  if (JpegBuildRangeLimit(ctx) != kJpegOk) return kJpegBadStream;
  // The fast reader's wide AC tables, in a page block of their own (the pool
  // keeps the chunks the frame needs); without it the exact reader decodes
  // alone, to the same bytes.
  ctx.wideAc = static_cast<int32_t*>(JpegPagesTake(kJpegWideAcBytes));
  if (ctx.wideAc != nullptr) {
    for (int t = 0; t < (colour ? 2 : 1); ++t) {
      int32_t* wide = ctx.wideAc + (t << kJpegFastAcBits);
      JpegMakeWideAcTable(ctx.acDerived[t], wide);
      ctx.acDerived[t].fastAcWide = wide;
    }
  }
  return kJpegOk;
}

// Sample rows of one MCU row. Grey frames take the sixteen luma rows; colour
// frames take as many as their layout uses: 16 luma lines in 2 x 2 sampling,
// 8 otherwise; full-width chroma lines in 1 x 1 sampling, half-width ones
// (replicated when the row is written) in the others.
uint32_t JpegSetupRows(JpegDecCtx& ctx, JpegSampling sampling) {
  ctx.sampleRowBytes = ctx.blocksPerRow * 32;
  const bool grey = ctx.bitsPerPixel == 8;
  const int lumaLines = (grey || sampling == H2V2) ? 16 : 8;
  for (int i = 0; i < lumaLines; ++i) {
    ctx.rowsY[i] = PoolBlocks(ctx, ctx.sampleRowBytes);
    if (ctx.rowsY[i] == nullptr) return kJpegNoMemory;
  }
  if (grey) return kJpegOk;
  for (int i = 0; i < 8; ++i) {
    if (sampling == H1V1) {
      ctx.rowsCb[i] = PoolBlocks(ctx, ctx.sampleRowBytes);
      ctx.rowsCr[i] = PoolBlocks(ctx, ctx.sampleRowBytes);
      if (ctx.rowsCb[i] == nullptr || ctx.rowsCr[i] == nullptr) return kJpegNoMemory;
    } else {
      ctx.halfRowsCb[i] = PoolBlocks(ctx, ctx.sampleRowBytes / 2);
      ctx.halfRowsCr[i] = PoolBlocks(ctx, ctx.sampleRowBytes / 2);
      if (ctx.halfRowsCb[i] == nullptr || ctx.halfRowsCr[i] == nullptr) return kJpegNoMemory;
    }
  }
  JpegBuildColorTables(ctx);
  return kJpegOk;
}

uint32_t JpegDecode(JpegDecCtx& ctx, const uint8_t* stream, std::size_t length, uint8_t** bitmap) {
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.stream = stream;
  ctx.length = length;
  JpegSampling sampling = kSamplingNone;
  uint32_t rc = JpegReadHeaders(ctx, &sampling);
  if (rc == kJpegOk) rc = JpegSetupFrame(ctx, sampling);
  if (rc == kJpegOk) rc = JpegSetupRows(ctx, sampling);
  if (rc == kJpegOk) rc = JpegCreateBitmap(ctx);
  if (rc == kJpegOk) {
    ctx.restartsToGo = ctx.restartInterval;
    rc = RowLoop(ctx, sampling);
  }
  if (rc != kJpegOk) {
    JpegFreeBitmap(ctx);
    JpegPoolRelease(ctx);
    return rc;
  }
  *bitmap = ctx.bitmap;
  ctx.bitmap = nullptr;  // the caller's now
  JpegPoolRelease(ctx);
  return kJpegOk;
}

namespace {

struct GuardedCall {
  JpegDecCtx* ctx;
  const uint8_t* stream;
  uint8_t** bitmap;
  uint32_t result;
};

int RunDecode(void* arg) {
  GuardedCall* call = static_cast<GuardedCall*>(arg);
  // No length: the stream may be read as far as the address space goes; its
  // markers (or a fault) end the call.
  std::size_t length = SIZE_MAX - reinterpret_cast<uintptr_t>(call->stream);
  call->result = JpegDecode(*call->ctx, call->stream, length, call->bitmap);
  return 0;
}

}  // namespace

uint32_t JpegToDibGuarded(const uint8_t* stream, uint8_t** bitmap) {
  JpegDecCtx ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  uint8_t* result = nullptr;
  GuardedCall call{&ctx, stream, &result, kJpegBadStream};
  int ignored = 0;
  if (port::RunGuarded(RunDecode, &call, &ignored) != 0) {
    // A fault inside the decode: give back what the call had taken.
    JpegFreeBitmap(ctx);
    JpegPoolRelease(ctx);
    return kJpegBadStream;
  }
  if (call.result == kJpegOk) *bitmap = result;
  return call.result;
}

uint32_t JpegToDibBounded(const uint8_t* stream, uint32_t length, uint8_t** bitmap) {
  JpegDecCtx ctx;
  uint8_t* result = nullptr;
  uint32_t rc = JpegDecode(ctx, stream, length, &result);
  if (rc == kJpegOk) *bitmap = result;
  return rc;
}

void JpegFreeDib(uint8_t* bitmap) {
  uint32_t bytes = uint32_t{bitmap[2]} | uint32_t{bitmap[3]} << 8 | uint32_t{bitmap[4]} << 16 |
                   uint32_t{bitmap[5]} << 24;
  JpegPagesGive(bitmap, bytes, bytes);
}

uint32_t JpegGetInfo(const uint8_t* stream, uint32_t length, LLCJpegInfo* info) {
  JpegDecCtx ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.stream = stream;
  ctx.length = length;
  JpegSampling sampling = kSamplingNone;
  uint32_t rc = JpegReadHeaders(ctx, &sampling);
  if (rc != kJpegOk) return rc;
  info->width = ctx.width;
  info->height = ctx.height;
  info->components = ctx.components;
  info->sampling = sampling;
  info->samplingByte = ctx.samplingByte;
  info->quantTables = ctx.quantTablesRead;
  info->huffmanTables = ctx.huffTablesRead;
  info->restartInterval = ctx.restartInterval;
  return kJpegOk;
}

static_assert(sizeof(LLCJpegInfo) == 32, "LLCJpegInfo is eight 32-bit words");

}  // namespace llc
