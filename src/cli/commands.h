// The command tree: the root command, `new`, `update`, `remove`, `verify` and `news`.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace feedsmith {

// What the arguments ask for, read and checked but not yet acted on.
struct CommandLineReading {
  enum class Action { help, version, usageError, runNew, runUpdate, runVerify, runRemove, runNews };
  Action action;
  std::string text;           // the help page, the version line, or the usage error
  NewSource newSource;        // filled for runNew
  UpdateSource updateSource;  // filled for runUpdate
  VerifySource verifySource;  // filled for runVerify
  RemoveSource removeSource;  // filled for runRemove
  NewsCommand news;           // filled for runNews
  // Lines for standard error before a run: values written although clients may read them otherwise than meant.
  std::vector<std::string> warnings;
};

// Reads the arguments after the program name. Touches no file.
CommandLineReading readCommandLine(std::vector<std::string> args);

// Parses the arguments, runs the chosen command and returns the exit status:
// 0 success or help, 1 the command failed, 64 a usage error. Both happen
// inside the one failure path (cli/failure_path.h).
int runCommandLine(int argc, char** argv);

}  // namespace feedsmith
