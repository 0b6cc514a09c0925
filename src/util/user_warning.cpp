// The user's warning line; see user_warning.h.
#include "util/user_warning.h"

#include <unistd.h>

#include <string>

#include "util/diagnostic_log.h"
#include "util/file_io.h"

namespace feedsmith {

void warnUser(std::string_view message) {
  logError(message);
  std::string line = "\u26A0\uFE0F " + std::string(message) + "\n";
  (void)writeAllOrError(STDERR_FILENO, line);  // a closed standard error must not fail the run
}

}  // namespace feedsmith
