// Names of HTTP status codes, for messages that say what a server answered.
#pragma once

#include <string>

namespace feedsmith {

// "404 Not Found"; only the number for a code without a standard name. The
// server's own reason text is never used: it is whatever the server chose to send.
std::string describeHttpStatus(long status);

}  // namespace feedsmith
