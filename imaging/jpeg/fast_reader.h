// The entropy decoders' block readers share these: the EXTEND tables of
// T.81 (F.2.2.1) and the fast path for plain data through a window of the
// scan data with its stuffed bytes taken out, which the exact reader
// (huffman.cc) and the general decoder's sequential blocks (scan_huffman.cc)
// try first for every block while no marker is near.
#ifndef LLC_IMAGING_JPEG_FAST_READER_H_
#define LLC_IMAGING_JPEG_FAST_READER_H_

#include <cstddef>
#include <cstdint>

#include "base/test_hooks.h"
#include "imaging/jpeg/decoder.h"

namespace llc {

// Cleared by tests that compare the fast paths with the readers alone.
inline constinit TestSwitch<bool, true> g_jpegFastReader;

// For a magnitude category s: 2^(s-1) and 1 - 2^s (0 for s = 0).
inline constexpr int32_t kJpegExtendTest[16] = {0,   1,   2,    4,    8,    16,   32,   64,
                                                128, 256, 512,  1024, 2048, 4096, 8192, 16384};
inline constexpr int32_t kJpegExtendOffset[16] = {0,    -1,   -3,    -7,    -15,   -31,   -63,    -127,
                                                  -255, -511, -1023, -2047, -4095, -8191, -16383, -32767};

// Decodes the block from the reader's position as far as the plain data
// allows and leaves the exact reader's state in the context. Returns the
// position k reached: 0 when the fast path cannot start here (not even the
// DC coefficient), 64 when the block is complete. The caller has checked
// that no marker has been met and that the AC table has its fastAcWide.
int JpegDecodeBlockFast(JpegDecCtx& ctx, int32_t* block, uint32_t component);

// The general decoder's reader state (scan_huffman.cc): `count` bits at
// the top of `buf`, the next byte to take at `pos`.
struct JpegGeneralBits {
  uint64_t buf;
  int32_t count;
  std::size_t pos;
};

// The blocks of one MCU: their tables, coefficients and DC predictions.
struct JpegSequentialBlocks {
  uint32_t count;
  const JpegDerivedTable* dc[10];
  const JpegDerivedTable* ac[10];
  int32_t* blocks[10];
  int32_t* dcPred[10];
};

// Whole sequential blocks of an MCU, from its first, into 32-bit
// coefficients through the window (in w) as the general reader decodes
// them, with its refills kept as arithmetic so that the state it leaves in
// `bits` is the one the reader would. Returns the blocks done (each whole):
// it stops before a block that lies too near a marker or the end of the
// bytes, or holds a code the reader's own path must report.
uint32_t JpegDecodeSequentialBlocksFast(JpegFastWindow& w, const uint8_t* stream, std::size_t length,
                                        JpegGeneralBits& bits, const JpegSequentialBlocks& mcu);

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_FAST_READER_H_
