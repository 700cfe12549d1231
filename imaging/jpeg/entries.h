// The decoders' entries behind the exports of llc/jpeg.h
// (imaging/jpeg/exports.cc), for arguments the export has checked (stream,
// bitmap and info not null). Each decode gives kJpegOk with the new bitmap
// in *bitmap (released with D_JpegFreeDib), or a result code with *bitmap
// untouched and the call's memory given back.
#ifndef LLC_IMAGING_JPEG_ENTRIES_H_
#define LLC_IMAGING_JPEG_ENTRIES_H_

#include <cstdint>

#include "llc/jpeg.h"

namespace llc {

// D_JpegToDib (decode.cc): the baseline decoder over a stream of unknown
// length, under the fault guard: its markers (or a fault, which gives
// kJpegBadStream) end the call.
uint32_t JpegToDibGuarded(const uint8_t* stream, uint8_t** bitmap);

// D_JpegToDibEx (decode.cc): the baseline decoder over `length` bytes.
uint32_t JpegToDibBounded(const uint8_t* stream, uint32_t length, uint8_t** bitmap);

// D_JpegFreeDib (decode.cc): gives a bitmap of the decoders back to the
// page cache, its size read from its file header.
void JpegFreeDib(uint8_t* bitmap);

// D_JpegGetInfo (decode.cc): the frame as the baseline decoder reads it.
uint32_t JpegGetInfo(const uint8_t* stream, uint32_t length, LLCJpegInfo* info);

// D_JpegDecode (frame.cc): the general decoder over `length` bytes under
// the fault guard; `options` (null, or checked to be big enough) gives the
// pixel limit and receives the warnings.
uint32_t JpegDecodeGeneralGuarded(const uint8_t* stream, uint32_t length, LLCJpegDecodeOptions* options,
                                  uint8_t** bitmap);

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_ENTRIES_H_
