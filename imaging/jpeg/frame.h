// The general frame and scan layer behind D_JpegDecode: every 8-bit
// DCT-based frame (sequential, progressive; Huffman or arithmetic coding),
// one to four components with any integral sampling factors from 1 to 4,
// interleaved and non-interleaved scans, four table slots of each kind,
// restart intervals, and the colour spaces that JFIF and Adobe markers name.
//
// A stream whose only scan holds every component is decoded one MCU row at
// a time (work memory grows with the width); any other keeps the whole
// coefficient image (two bytes per coefficient) until its last scan.
#ifndef LLC_IMAGING_JPEG_FRAME_H_
#define LLC_IMAGING_JPEG_FRAME_H_

#include <cstddef>
#include <cstdint>

#include "imaging/jpeg/decoder.h"
#include "llc/jpeg.h"

namespace llc {

// The zig-zag order with sixteen more entries of 63, so that a corrupt run
// that carries the position past the end of a block stays inside it.
extern const uint8_t kJpegNaturalOrder[80];

struct JpegComponent {
  uint8_t id;
  uint8_t h, v;       // sampling factors
  uint8_t tq;         // quantisation table selected in the frame header
  uint32_t widthBlocks, heightBlocks;  // blocks that hold picture samples
  uint32_t storeWide, storeHigh;       // blocks kept: whole MCUs
  uint32_t storedRows;                 // block rows kept (v in the row-by-row mode)
  int16_t* coef;                       // blocks of 64 coefficients, natural order
  // For the smoothing of a progressive picture, zig-zag positions 0 to 9:
  // the bits still to come (-1: none seen) after the scans begun, and
  // before the component's latest scan.
  int8_t scanBits[10];
  int8_t priorBits[10];
  uint8_t smoothV;  // block rows per MCU row as the frame samples it (also with one component)
  uint16_t quant[64];                  // the table latched at the component's first scan
  bool quantLatched;
  bool smooth;                         // its unfinished blocks are smoothed before the transform
  int32_t* samples;                    // v * 8 lines of storeWide * 8 samples
  uint32_t sampleStride;
  uint32_t* column;                    // output column x -> sample column
  int32_t dcPred;
  int32_t dcContext;  // arithmetic coding: the DC context its last difference selects (0, 4, 8, 12, 16)
};

// The arithmetic decoder of T.81 Annex D.2 and the statistics of the four
// DC and four AC conditioning tables. A statistics byte holds the state
// machine's index (low 7 bits) and the MPS sense (bit 7).
struct JpegArithState {
  uint32_t c;   // code register: Cx in bits 16-31, the next byte below
  uint32_t a;   // interval, 0x8000 to 0x10000 between decisions
  int32_t ct;   // shifts left before the next byte is taken in
  uint8_t dcStats[4][64];
  uint8_t acStats[4][256];
};

// The frame as read, for D_JpegDescribe and the decoder.
struct JpegFrame {
  uint8_t sof;  // marker code, 0: no frame yet
  uint8_t precision;
  uint32_t width, height;
  uint32_t count;  // Nf
  JpegComponent comp[4];
  uint8_t hmax, vmax;
  bool progressive, arithmetic;
  uint32_t mcusX, mcusY;  // MCUs of an interleaved scan
  uint32_t smoothRows;    // MCU rows as the frame samples them (also with one component)
};

struct JpegGeneral {
  JpegDecCtx base;  // work pool, range limit, colour tables, bitmap, the kernel's table of ones
  const uint8_t* s;
  std::size_t len;
  std::size_t pos;
  JpegFrame frame;
  LLCJpegDecodeOptions* options;
  uint32_t warnings;
  uint32_t colourSpace;  // LLC_JPEG_COLOUR_*
  bool jfif;
  int32_t adobeTransform;  // -1: no Adobe marker
  uint32_t restartInterval;
  uint32_t quantDefined;   // bit t: table t defined
  uint16_t quant[4][64];   // natural order
  JpegHuffTable dcTables[4], acTables[4];
  uint32_t dcDefined, acDefined;
  JpegDerivedTable dcDerived[4], acDerived[4];
  int32_t* wideAc;  // sequential Huffman frames: the AC tables' fastAcWide, 4 x 2^kJpegFastAcBits entries
  uint8_t arithDcL[4], arithDcU[4], arithAcK[4];  // DAC conditioning
  uint32_t reachedRows;  // MCU rows (of v block rows per component) that the latest AC scan's data reached
  bool wholeImage;  // the coefficient image is kept for all scans
  bool keepWhole;   // asked to keep it also for a single scan (a second decode after warnings)
  bool scanned;     // at least one scan begun
  bool ended;       // EOI met, or the bytes ran out
};

// The scan being decoded.
struct JpegScan {
  uint32_t count;  // Ns
  JpegComponent* comp[4];
  uint8_t dcTable[4], acTable[4];
  uint32_t ss, se, ah, al;
  // Blocks of one MCU: component index and block offsets within the MCU.
  uint32_t blocksInMcu;
  uint8_t mcuComp[10], mcuX[10], mcuY[10];
  uint32_t mcusX, mcusY;
  // Entropy decoder state.
  uint64_t bitBuf;
  int32_t bitCount;
  bool atMarker;      // a marker (or the end) stands at the reader: no more data
  bool insufficient;  // data ran out in this restart interval: its MCUs stay zero
  uint32_t eobRun;
  uint32_t restartsToGo;
  uint32_t nextRestart;
  JpegArithState arith;
};

// Reads the frame description up to the first scan (D_JpegDescribe).
uint32_t JpegDescribeFrame(const uint8_t* stream, std::size_t length, LLCJpegFrameInfo* info);
// Decodes into g.base.bitmap (released by the caller on failure).
uint32_t JpegDecodeGeneral(JpegGeneral& g, const uint8_t* stream, std::size_t length);

// The T.81 Annex K.3 table of a class (0 DC, 1 AC) for id 0 or 1; false for
// other ids.
bool JpegDefaultHuffmanTable(uint32_t tableClass, uint32_t id, JpegHuffTable* table);

// Scan decoders (one MCU of the scan into the blocks given by `blocks`).
bool JpegHuffmanMcu(JpegGeneral& g, JpegScan& scan, int16_t* const* blocks);
// A sequential Huffman MCU into 32-bit coefficients (zeroed by the caller)
// that hold the values the 16-bit ones would.
bool JpegHuffmanSequentialMcu(JpegGeneral& g, JpegScan& scan, int32_t* const* blocks);
bool JpegArithmeticMcu(JpegGeneral& g, JpegScan& scan, int16_t* const* blocks);
void JpegArithmeticStart(JpegGeneral& g, JpegScan& scan);
void JpegArithmeticRestart(JpegGeneral& g, JpegScan& scan);

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_FRAME_H_
