/* The public headers compile as C, and the layouts shared by address have
 * their fixed sizes and offsets. On a 32-bit target every size and offset is
 * the original's; on 64-bit ones the pointer-free layouts are the same. */
#include <stddef.h>

#include "llc/llc.h"

#define CHECK(cond) _Static_assert(cond, #cond)

CHECK(sizeof(LLCErrorDetail) == 16);
CHECK(sizeof(LLCErrorTriple) == 12);
CHECK(offsetof(LLCErrorTriple, position) == 8);
CHECK(sizeof(LLCTimeValue) == 8);
CHECK(offsetof(LLCTimeValue, reserved) == 4);
CHECK(offsetof(LLCTimeValue, milliseconds) == 6);
CHECK(sizeof(LLCCalendarTime) == 28);
CHECK(offsetof(LLCCalendarTime, milliseconds) == 24);
#if UINTPTR_MAX == 0xFFFFFFFFu
CHECK(sizeof(LLC_CRITICAL_SECTION) == 24);
#endif

/* One call through the shared library, so that the program really loads it. */
int main(void) {
  void* block = LLCMAlloc(8);
  LLCSafeFree(block);
  return block == NULL;
}
