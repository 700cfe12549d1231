/* libllc: every public header. */
#ifndef LLC_LLC_H
#define LLC_LLC_H

#include "llc/types.h"
#include "llc/memory.h"
#include "llc/clock.h"
#include "llc/jpeg.h"

#endif /* LLC_LLC_H */
