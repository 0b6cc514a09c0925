// The run operation of `verify`: read the source as `update` reads it, check
// its format and each given package, report, and never write anything.
#pragma once

#include "cli/options.h"

namespace feedsmith {

// 0 when nothing is an error (warnings allowed); 1 when something is, or the source cannot be read.
int runVerifySource(const VerifySource& command);

}  // namespace feedsmith
