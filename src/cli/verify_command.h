// The run operation of `verify`: read the source as `update` reads it, check
// its format and each given package, report, and never write anything.
#pragma once

#include <functional>
#include <string>

#include "cli/options.h"

namespace feedsmith {

// 0 when nothing is an error (warnings allowed), 1 when something is; throws
// when the source cannot be read.
int runVerifySource(const VerifySource& command);

// How a failure of `verify` is shown in the JSON format: a report with the
// failure as its one error. Empty for the text format, which shows the two lines.
std::function<void(const std::string& message)> verifyFailureReport(const VerifySource& command);

}  // namespace feedsmith
