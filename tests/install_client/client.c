/* A C99 client of the installed library. */
#include <stdio.h>
#include <string.h>

#include <llc/llc.h>

int main(void) {
  LLC_CRITICAL_SECTION cs;
  uint32_t word = 1;
  char* p = (char*)LLCMAlloc(16);
  if (p == NULL) return 1;
  strcpy(p, "libllc");
  if (LLC_InitializeCriticalSection(&cs, &word) != 0 || word != 0) return 2;
  LLC_EnterCriticalSection(&cs, &word);
  LLC_LeaveCriticalSection(&cs, &word);
  LLC_DeleteCriticalSection(&cs, &word);
  if (LLC_DiffSecond(0xFFFFFFFFu, 1) != 2) return 3;
  printf("%s client ok\n", p);
  LLCSafeFree(p);
  return 0;
}
