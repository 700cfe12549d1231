/* The demo's error: see demo_error.c. */
#ifndef LLC_EXAMPLES_DEMO_ERROR_H
#define LLC_EXAMPLES_DEMO_ERROR_H

#include "llc/llc.h"

/* Records an error on the calling thread's handle, traced and stored
 * (flags 0x00003), and reads it back. Returns 0 when the error read back is
 * the one recorded. */
int DemoError(ThrdStatHandle handle);

#endif /* LLC_EXAMPLES_DEMO_ERROR_H */
