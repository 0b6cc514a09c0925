// The run operations of `new`, `update` and `remove`: run the source operation and print
// the outcome. Run inside the command line's failure path, which shows what they throw.
#pragma once

#include "cli/options.h"

namespace feedsmith {

// Both return 0 once the source is written, and throw the error that ended the command otherwise.
int runNewSource(const NewSource& command);
int runUpdateSource(const UpdateSource& command);
int runRemoveSource(const RemoveSource& command);

}  // namespace feedsmith
