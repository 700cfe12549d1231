// The exports of imaging/jpeg/, in the order of llc/jpeg.h: the baseline
// decoder's entries (without and with a length), the bitmap release and the
// frame information, then the general decoder and its frame description.
// Each checks its arguments and calls the decoder's entry that does the work.
#include "imaging/jpeg/decoder.h"
#include "imaging/jpeg/entries.h"
#include "imaging/jpeg/frame.h"
#include "llc/jpeg.h"

extern "C" {

LLC_API uint32_t D_JpegToDib(const uint8_t* stream, uint8_t** bitmap) {
  if (stream == nullptr || bitmap == nullptr) return llc::kJpegBadStream;
  return llc::JpegToDibGuarded(stream, bitmap);
}

LLC_API uint32_t D_JpegToDibEx(const uint8_t* stream, uint32_t length, uint8_t** bitmap) {
  if (stream == nullptr || bitmap == nullptr) return llc::kJpegBadStream;
  return llc::JpegToDibBounded(stream, length, bitmap);
}

LLC_API void D_JpegFreeDib(uint8_t* bitmap) {
  if (bitmap == nullptr) return;
  llc::JpegFreeDib(bitmap);
}

LLC_API uint32_t D_JpegGetInfo(const uint8_t* stream, uint32_t length, LLCJpegInfo* info) {
  if (stream == nullptr || info == nullptr) return llc::kJpegBadStream;
  return llc::JpegGetInfo(stream, length, info);
}

LLC_API uint32_t D_JpegDecode(const uint8_t* stream, uint32_t length, LLCJpegDecodeOptions* options,
                              uint8_t** bitmap) {
  if (stream == nullptr || bitmap == nullptr) return llc::kJpegBadStream;
  if (options != nullptr && options->size < sizeof(LLCJpegDecodeOptions)) return llc::kJpegBadStream;
  return llc::JpegDecodeGeneralGuarded(stream, length, options, bitmap);
}

LLC_API uint32_t D_JpegDescribe(const uint8_t* stream, uint32_t length, LLCJpegFrameInfo* info) {
  if (stream == nullptr || info == nullptr || info->size < 8) return llc::kJpegBadStream;
  return llc::JpegDescribeFrame(stream, length, info);
}

}  // extern "C"
