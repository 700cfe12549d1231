// Captured bio data: the kit's fixed layout of sensor images inside a BIR's
// biometric data block (a 112-byte header, then up to seven image areas),
// the addresses of its parts, resizing the block, and inserting or replacing
// one image while the images after it stay packed behind it.
#ifndef LLC_BIR_CAPT_DATA_H_
#define LLC_BIR_CAPT_DATA_H_

#include <cstdint>

#include "llc/bir.h"

namespace llc {

// The addresses of the parts of the block at `data` (not null) into *ptrs
// (not null); `mode` packed reads the image sizes from the header, any other
// gives every image a whole slot.
void CaptLayOut(void* data, CaptBioDataPtrs* ptrs, uint32_t mode);

// Bmv_ReAllocCaptBioData: bir's data block (bir not null) replaced with one
// of `size` bytes that keeps the old contents as far as they fit; the
// packed layout into *ptrs when it is not null. A failed allocation keeps
// the old block and Length.
uint32_t CaptReAlloc(BIR* bir, uint32_t size, CaptBioDataPtrs* ptrs);

// Bmv_MoveDataAndMakeInsertSpace: moves the bytes from `at` to the end of
// the block [start, start + size) `shift` bytes up, the moved bytes cut at
// the block's end. Always 0.
uint32_t CaptMakeInsertSpace(void* start, uint32_t size, void* at, uint32_t shift);

// Bmv_InsertCaptImage2BioData: image `index` of bir's block replaced with
// `imageSize` bytes (a null image only resizes its area), the images after
// it moved to stay packed, the layout into *ptrs. LLC_BIR_E_NULL for a null
// or short block, an index above 6, an image area outside the block or a
// size beyond 32 bits.
uint32_t CaptInsertImage(BIR* bir, uint32_t index, const void* image, uint32_t imageSize,
                         CaptBioDataPtrs* ptrs);

}  // namespace llc

#endif  // LLC_BIR_CAPT_DATA_H_
