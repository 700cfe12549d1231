// Stand-in for the counter-mode cipher while the crypto family is not built:
// it refuses every call, so encrypted settings files fail to open (0x1000A).
#include "profile/aes_regist.h"

extern "C" int AESRegist(uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint32_t,
                         const uint8_t*, uint8_t*) {
  return -1;
}
