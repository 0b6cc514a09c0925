// The diagnostic log: what does not change a command's outcome but helps to explain it.
//
// Messages go to the system log through syslog(3), identified by the build-time
// subsystem and tagged "[Main]". When FEEDSMITH_LOG names a file, each message is
// also appended there as one line (UTC time, level, subsystem, [Main], message,
// with control characters shown as escapes); the value "stderr" means standard
// error. Any other target that is not a regular file (a FIFO, a device) is not
// written to, and the run goes on. Nothing ever goes to standard output,
// which carries only the command's own lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace feedsmith {

enum class LogLevel { debug, error };

void logMessage(LogLevel level, std::string_view message);
inline void logDebug(std::string_view message) { logMessage(LogLevel::debug, message); }
inline void logError(std::string_view message) { logMessage(LogLevel::error, message); }

// Says once on standard error when FEEDSMITH_LOG names a file in a folder
// that does not exist, which would otherwise leave the log unwritten in silence.
void warnIfLogFolderMissing();

// Fills each "%{public}s" of `pattern` with the next argument, unredacted.
std::string logFormat(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace feedsmith
