// The run operations of `new` and `update`: run the source operation, print the
// outcome, and turn a failure into the two failure lines and exit status 1.
#pragma once

#include "cli/options.h"

namespace feedsmith {

// The exit status of a command line that cannot be run as given (sysexits' EX_USAGE).
inline constexpr int kUsageStatus = 64;

// Both return the exit status: 0 when the source was written, 1 when the command failed.
int runNewSource(const NewSource& command);
int runUpdateSource(const UpdateSource& command);

}  // namespace feedsmith
