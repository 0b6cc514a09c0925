// The command tree: the root command, `new` and `update`.
#pragma once

namespace feedsmith {

// Parses the arguments, runs the chosen command and returns the exit status:
// 0 success or help, 1 the command failed, 64 a usage error.
int runCommandLine(int argc, char** argv);

}  // namespace feedsmith
