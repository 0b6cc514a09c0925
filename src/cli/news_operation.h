// The run operation of `news add` and `news remove`: edit the news of an
// existing source under the same lock, atomic write and messages as `update`,
// and print the outcome. Run inside the command line's failure path.
#pragma once

#include "cli/options.h"

namespace feedsmith {

// Returns 0 once the source is written; throws the error that ended the
// command otherwise (UsageError when --app names no listed app).
int runNewsCommand(const NewsCommand& command);

}  // namespace feedsmith
