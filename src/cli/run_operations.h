// The run operations of `new`, `update` and `remove`: run the source operation and print
// the outcome. Run inside the command line's failure path, which shows what they throw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/outcome_report.h"
#include "cli/source_operation.h"
#include "util/user_warning.h"

namespace feedsmith {

// Each returns 0 once the source is written (or, on a dry run, once the diff
// is shown), and throws the error that ended the command otherwise.
// `lineWarnings` are the command line's warnings about values written all the
// same; they are said first, and listed in a JSON outcome.
int runNewSource(const NewSource& command, const std::vector<std::string>& lineWarnings);
int runUpdateSource(const UpdateSource& command, const std::vector<std::string>& lineWarnings);
int runRemoveSource(const RemoveSource& command);

// The outcome of a writing command on standard output: `lines`, or with
// --format json `report` (its warnings taken from `warnings`); on a dry run
// then the diff of `texts`, coloured on a terminal only (in JSON, uncoloured
// as its "diff").
void printRunOutcome(const RunOutput& output, OutcomeReport report, const std::vector<std::string>& lines,
                     const SourceTexts& texts, const WarningRecord& warnings);

// How a writing command's failure is shown with --format json ({"error": …} on
// standard output); empty for the text format.
std::function<void(const std::string&)> outcomeFailureReport(const RunOutput& output);

}  // namespace feedsmith
