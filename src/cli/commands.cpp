// Scaffolding until the command tree lands.
#include "cli/commands.h"

#include <cstdio>

namespace feedsmith {

int runCommandLine(int, char**) {
  std::fputs("feedsmith: the command line is not built yet\n", stderr);
  return 1;
}

}  // namespace feedsmith
