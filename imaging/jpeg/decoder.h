// The baseline JPEG decoder's per-call context and its stages.
//
// One call of the decoder fills one JpegDecCtx: the tables read from the
// stream, the frame geometry, the bit reader, the row buffers and the work
// pool. The stages run in order (headers, frame set-up, row set-up, bitmap,
// row loop) and share nothing beyond the context, so calls on different
// threads are independent.
#ifndef LLC_IMAGING_JPEG_DECODER_H_
#define LLC_IMAGING_JPEG_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "base/test_hooks.h"

namespace llc {

// Result codes of the decoder.
constexpr uint32_t kJpegOk = 0;
constexpr uint32_t kJpegNoMemory = 8;
constexpr uint32_t kJpegBadStream = 1208;

// Sampling layout of the first component.
enum JpegSampling : uint32_t { kSamplingNone = 0, H2V2 = 1, H2V1 = 2, H1V1 = 3 };

// Resynchronisation state of the row loop.
enum JpegRowState : uint8_t { RowNormal = 0, RowResume = 1, RowResumeNext = 2, RowMarkerMet = 3 };

// A Huffman table as read from DHT: counts per code length, symbols in code order.
struct JpegHuffTable {
  uint8_t bits[17];  // bits[L], L = 1..16: codes of length L
  uint8_t values[256];
};

constexpr int kJpegFastAcBits = 12;
constexpr std::size_t kJpegWideAcBytes = 2 * (std::size_t{1} << kJpegFastAcBits) * sizeof(int32_t);

// The decoding form of a Huffman table (canonical codes, 8-bit lookahead).
struct JpegDerivedTable {
  int32_t mincode[17];
  int32_t maxcode[18];  // maxcode[17] ends every search
  int32_t valptr[17];
  const JpegHuffTable* huffTable;
  int32_t lookNbits[256];
  uint8_t lookSym[256];
  // For AC decoding, indexed by the next 10 bits: where a code of at most 8
  // bits and its extra bits fit in them, value << 16 | run << 8 | bits used
  // (end of block has run 64, sixteen zeros run 15 and value 0); else 0.
  int32_t fastAc[1024];
  // The fast reader's form of it (JpegMakeWideAcTable), indexed by the next
  // kJpegFastAcBits bits, for codes of up to that many bits: value << 16 |
  // run << 8 | code length << 4 | bits used; else 0. Set for the AC tables of
  // the specified entries (in a page block of the call) and of the general
  // decoder's sequential Huffman scans (in its pool); null elsewhere.
  const int32_t* fastAcWide;
};

// One slot of the work pool: a chunk of page memory handed out front to back.
struct JpegPoolSlot {
  uint8_t* chunkBase;
  uint32_t chunkSize;  // 0: empty slot
  uint32_t chunkFree;
};
constexpr int kPoolSlots = 100;
constexpr uint32_t kPoolChunk = 65536;
struct JpegWorkPool {
  JpegPoolSlot slots[kPoolSlots];
};

constexpr uint32_t kBmpHeaderBytes = 1078;  // file and info headers, grey palette
constexpr uint32_t kRangeLimitBytes = 5 * 256 + 128;

// The fast entropy readers' window (fast_reader.cc): the scan data from the
// reader's position on with stuffed bytes taken out, behind the bytes of the
// reader's accumulator (four for the specified entries' reader, eight for
// the general decoder's), up to the next marker or as far as it holds.
constexpr uint32_t kFastWindowBytes = 2048;
struct JpegFastWindow {
  uint8_t data[8 + kFastWindowBytes + 8];  // 8 bytes more for loads near the end
  uint16_t stuffed[kFastWindowBytes];      // data indices of stuffed 0xFF bytes, ascending
  uint32_t stuffedCount;
  uint32_t stuffedSeen;    // of them, those before the last state stored
  uint32_t valid;          // data bytes held, the accumulator's included
  uint8_t prefix;          // the accumulator's bytes at the start: 4 or 8 (0: no window yet)
  uint8_t hardEnd;         // 1: a marker or the end of the stream follows them
  std::size_t streamAt;    // stream offset of data[prefix]
  std::size_t streamEnd;   // stream offset after the bytes held
  uint64_t bitPos;         // data bits consumed, as of the last state stored
  // The reader's state as the window last stored it: while the context
  // still holds it, the window goes on from bitPos.
  std::size_t storedPos;
  uint64_t storedBuffer;
  int32_t storedCount;
};

struct JpegDecCtx {
  uint8_t* pixels;
  uint32_t stride;
  uint8_t* bitmap;
  uint32_t sampleRowBytes;
  int32_t* rowsY[16];
  int32_t* rowsCb[16];
  int32_t* rowsCr[16];
  int32_t* halfRowsCb[8];
  int32_t* halfRowsCr[8];
  int32_t crToR[256];
  int32_t cbToG[256];
  int32_t crToG[256];
  int32_t cbToB[256];
  uint32_t blocksPerRow;
  uint32_t chromaBlocksPerRow;
  int32_t* coefY;
  int32_t* coefYLower;
  int32_t* coefCb;
  int32_t* coefCr;
  uint32_t mcuRows;
  JpegHuffTable dcTables[2];
  JpegHuffTable acTables[2];
  int32_t dcPred[3];
  JpegDerivedTable dcDerived[2];
  JpegDerivedTable acDerived[2];
  uint8_t densityUnit;
  uint32_t xDensity;
  uint32_t yDensity;
  uint8_t quant[4][64];  // tables 0 to 3, natural order
  uint32_t width;
  uint32_t height;
  uint8_t bitsPerPixel;
  std::size_t scanPos;  // offset of the next unread byte of the scan data
  uint32_t bitBuffer;
  int32_t bitCount;
  uint8_t markerMet;
  uint8_t rowState;
  uint32_t resumeMcu;
  const uint8_t* stream;
  uint8_t* rangeLimit;
  JpegWorkPool pool;

  // Bounds and restart handling, beyond the fields above.
  std::size_t length;        // bytes of the stream that may be read
  std::size_t bitmapBytes;   // size of the bitmap's page block
  uint8_t markerCode;        // code of the marker the reader met last
  uint8_t eoiSeen;           // 1 once EOI (or the end of the bytes) was met
  uint32_t restartInterval;  // MCUs per restart interval (DRI), 0: none
  uint32_t restartsToGo;     // MCUs left in the current interval
  uint32_t huffTablesRead;   // for --info
  uint32_t quantTablesRead;
  uint32_t components;       // Nf of the frame
  uint8_t samplingByte;      // H/V byte of the first component
  uint8_t quantSel[3];       // Tq of Y, Cb, Cr: the table each is dequantised with
  uint8_t quantDefined;      // bit t: table t was defined
  JpegFastWindow fast;       // the fast entropy reader's copy of the scan data ahead
  int32_t* wideAc;           // page block of the AC tables' fastAcWide (kJpegWideAcBytes), or null
  // The grey weights with the range limit folded in, for indices -256 to
  // 639 (at index + 256): 76, 150 and 29 times rangeLimit[index].
  uint16_t weightedR[896];
  uint16_t weightedG[896];
  uint16_t weightedB[896];
};

// Stages, in the order of a call.
uint32_t JpegDecode(JpegDecCtx& ctx, const uint8_t* stream, std::size_t length, uint8_t** bitmap);
uint32_t JpegReadHeaders(JpegDecCtx& ctx, JpegSampling* sampling);
uint32_t JpegSetupFrame(JpegDecCtx& ctx, JpegSampling sampling);
uint32_t JpegSetupRows(JpegDecCtx& ctx, JpegSampling sampling);
uint32_t JpegCreateBitmap(JpegDecCtx& ctx);
void JpegFreeBitmap(JpegDecCtx& ctx);

// Frame geometry (the first step of JpegSetupFrame).
void JpegFrameGeometry(JpegDecCtx& ctx, JpegSampling sampling);

// Entropy decoding.
void JpegMakeDerivedTable(const JpegHuffTable& table, JpegDerivedTable* derived);
// Fills `wide` (1 << kJpegFastAcBits entries) as derived's fastAcWide.
void JpegMakeWideAcTable(const JpegDerivedTable& derived, int32_t* wide);
bool JpegHuffCountsValid(const uint8_t bits[17]);
void JpegFillBitBuffer(JpegDecCtx& ctx, uint32_t buffer, int32_t count, int32_t need);
int JpegHuffDecodeSlow(JpegDecCtx& ctx, uint32_t buffer, int32_t count, const JpegDerivedTable& table,
                       int32_t length);
void JpegDecodeBlock(JpegDecCtx& ctx, int32_t* block, uint32_t component);
void JpegDecodeGreyRow(JpegDecCtx& ctx, uint32_t row);
void JpegDecodeColorRow(JpegDecCtx& ctx, uint32_t row, JpegSampling sampling);
void JpegRowStartReset(JpegDecCtx& ctx);
void JpegBetweenRowsMarker(JpegDecCtx& ctx);

// Reconstruction and output.
uint32_t JpegBuildRangeLimit(JpegDecCtx& ctx);
void JpegBuildColorTables(JpegDecCtx& ctx);
void JpegIdctBlock(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);
// The largest |d0| + 2 (|d1| + ... + |d63|), over a block's dequantised
// coefficients d, for which the fast transform gives the samples of the
// 16-bit one (JpegIdctBlockWords); see the general decoder's TransformBlock.
inline constexpr uint32_t kJpegFastBound = 4000;
// Whether coef x quant lies within kJpegFastBound, summed in 64 bits (any
// coefficients, any table).
template <class Quant>
inline bool JpegWithinFastBound(const int32_t* coef, const Quant* quant) {
  auto magnitude = [](int32_t c) { return uint64_t{c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c)}; };
  uint64_t sum = 0;
  for (int i = 0; i < 64; ++i) sum += magnitude(coef[i]) * quant[i];
  return 2 * sum - magnitude(coef[0]) * quant[0] <= kJpegFastBound;
}
// JpegIdctBlock for a table of 8-bit entries and coefficients in the 16-bit
// range, when the block lies within kJpegFastBound: true with its samples
// written; else false, nothing written. The vector kernels take the bound
// from the products they already hold.
bool JpegIdctBlockBounded(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);
// libjpeg-turbo's 16-bit vector transform (its words wrap and saturate
// where that code's do) of a block of coefficients (each taken as a 16-bit
// word) and its quantisation table: its samples for every block, also for
// coefficients far out of range (a damaged stream, or a legal one that no
// encoder writes), where the 32-bit transform and its range-limit table part
// from it.
void JpegIdctBlockWords(const int32_t* coef, const uint16_t* quant, int32_t* const rows[8]);
void JpegIdctGreyRow(JpegDecCtx& ctx);
void JpegIdctColorRow(JpegDecCtx& ctx, JpegSampling sampling);
void JpegWriteGreyRow(JpegDecCtx& ctx, uint32_t row);
void JpegWriteColorRow(JpegDecCtx& ctx, uint32_t row, JpegSampling sampling);

// Work memory.
void* JpegPoolAlloc(JpegDecCtx& ctx, uint32_t bytes);
uint32_t JpegPoolRelease(JpegDecCtx& ctx);

// The zig-zag order: entry k is the natural index of zig-zag position k.
extern const uint8_t kJpegZigzag[64];

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_DECODER_H_
