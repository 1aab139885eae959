#pragma once

#include "internal/util/error.h"

namespace driver {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file the run opens later takes its number and receives what is meant for
// the standard streams. Call it before anything else is opened. True when
// standard output was one of them: what is written there is lost.
util::Result<bool> OpenClosedStandardFds();

}  // namespace driver
