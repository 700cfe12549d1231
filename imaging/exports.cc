// The exports of imaging/, in the order of llc/image.h: the bitmaps, then
// the two filters. Each checks its arguments and calls the operation of
// imaging/ that does the work.
#include "imaging/bitmap.h"
#include "imaging/compensation.h"
#include "llc/image.h"

extern "C" {

LLC_API uint32_t LLCSaveAsBmpFile(const char* path, const uint8_t* picture, int32_t width, int32_t height,
                                  int32_t bitsPerPixel) {
  return llc::BmpSaveFile(path, picture, width, height, bitsPerPixel);
}

LLC_API uint32_t LLCMakeBmp(uint8_t* destination, uint32_t size, const uint8_t* picture, int32_t width,
                            int32_t height, int32_t bitsPerPixel) {
  return llc::BmpMake(destination, size, picture, width, height, bitsPerPixel);
}

LLC_API uint32_t LLCCompensation(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  if (destination == nullptr || source == nullptr || width < 3 || height < 3) return 0;
  llc::Compensation(destination, source, width, height);
  return 1;
}

LLC_API uint32_t LLCCompensation2(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height) {
  if (destination == nullptr || source == nullptr || width < 10 || height < 10) return 0;
  llc::Compensation2(destination, source, width, height);
  return 1;
}

}  // extern "C"
