// The exports of crypto/, in the order of their public headers: llc/aes.h
// (counter-mode AES) and llc/tamper.h (the image scrambler). Each checks its
// arguments and calls the operation of crypto/ that does the work.
#include "crypto/aes_counter.h"
#include "crypto/tamper.h"
#include "llc/aes.h"
#include "llc/tamper.h"

extern "C" {

// ---- llc/aes.h

LLC_API int AESCounterStream(uint32_t keyBits, const uint8_t* key, const uint8_t* counter,
                             uint8_t* output, uint32_t length) {
  return llc::AESCounterStreamWith(llc::AESPreferredImplementation(), keyBits, key, counter,
                                   output, length);
}

LLC_API int AESCounterXOR(const uint8_t* first, const uint8_t* second, uint8_t* output,
                          uint32_t length) {
  if (first == nullptr || second == nullptr || output == nullptr || length == 0) return -1;
  llc::XorBytes(first, second, output, length);
  return 0;
}

LLC_API int AESRegist(uint32_t keyBits, const uint8_t* key, const uint8_t* counter1,
                      const uint8_t* counter2, uint8_t* work, uint32_t length,
                      const uint8_t* input, uint8_t* output) {
  return llc::AESKeyedStream(keyBits, key, counter1, counter2, work, length, input, output);
}

// ---- llc/tamper.h

LLC_API int USBTamper_Encrypt(const uint8_t* source, int32_t width, int32_t height,
                              int32_t stepMode, uint32_t xorStart, uint32_t xorRowStep,
                              int32_t rotation, uint8_t* destination) {
  return llc::TamperEncrypt(source, width, height, stepMode, xorStart, xorRowStep, rotation, destination);
}

LLC_API int USBTamper_Decrypt(const uint8_t* source, int32_t width, int32_t height,
                              int32_t stepMode, uint32_t xorStart, uint32_t xorRowStep,
                              int32_t rotation, uint8_t* destination) {
  return llc::TamperDecrypt(source, width, height, stepMode, xorStart, xorRowStep, rotation, destination);
}

LLC_API int GetEncryptParam(uint16_t seed, uint32_t offset, uint32_t mode, uint32_t* first,
                            uint32_t* second, uint32_t* third) {
  return llc::TamperParameters(seed, offset, mode, first, second, third);
}

}  // extern "C"
