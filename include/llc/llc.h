/* libllc: every public header. */
#ifndef LLC_LLC_H
#define LLC_LLC_H

#include "llc/types.h"
#include "llc/memory.h"
#include "llc/clock.h"
#include "llc/structinfo.h"
#include "llc/bir.h"
#include "llc/image.h"

#endif /* LLC_LLC_H */
