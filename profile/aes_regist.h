// The counter-mode cipher that the container is enciphered with, as the
// crypto family exports it.
#ifndef LLC_PROFILE_AES_REGIST_H_
#define LLC_PROFILE_AES_REGIST_H_

#if __has_include("llc/aes.h")
#include "llc/aes.h"
#else
#include <stdint.h>
extern "C" int AESRegist(uint32_t keyBits, const uint8_t* key, const uint8_t* counter1, const uint8_t* counter2,
                         uint8_t* work, uint32_t length, const uint8_t* input, uint8_t* output);
#endif

#endif  // LLC_PROFILE_AES_REGIST_H_
