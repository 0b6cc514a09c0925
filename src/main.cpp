// Process entry: hand the arguments to the command tree and exit with its status.
#include <cstdlib>

#include "cli/commands.h"
#include "util/diagnostic_log.h"

int main(int argc, char** argv) {
  // With TZ unset, every local-time conversion checks /etc/localtime again; the zone cannot change
  // during one run, so name it once, before anything reads the time.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  feedsmith::warnIfLogFolderMissing();
  return feedsmith::runCommandLine(argc, argv);
}
