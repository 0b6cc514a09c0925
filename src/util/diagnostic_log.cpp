// syslog and FEEDSMITH_LOG; see diagnostic_log.h.
#include "util/diagnostic_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "build_settings.h"
#include "util/file_io.h"

namespace feedsmith {

namespace {

std::string utcTimestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char buffer[40];
  std::size_t n = strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(buffer + n, sizeof buffer - n, ".%03ldZ", now.tv_nsec / 1000000);
  return buffer;
}

// The log is best effort; a failing log never fails a command.
void writeLine(int fd, const std::string& line) { (void)writeAllOrError(fd, line); }

// A message may quote a path or a value with a line break in it; the file keeps one line per message.
std::string oneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

}  // namespace

void logMessage(LogLevel level, std::string_view message) {
  static const bool opened = [] {
    openlog(settings::kLogSubsystem, LOG_PID, LOG_USER);
    return true;
  }();
  (void)opened;
  std::string text(message);
  syslog(level == LogLevel::debug ? LOG_DEBUG : LOG_ERR, "[Main] %s", text.c_str());

  const char* target = std::getenv("FEEDSMITH_LOG");
  if (target == nullptr || *target == '\0') return;
  std::string line = utcTimestamp() + (level == LogLevel::debug ? " debug " : " error ") +
                     settings::kLogSubsystem + " [Main] " + oneLine(text) + "\n";
  if (std::string_view(target) == "stderr") {
    writeLine(STDERR_FILENO, line);
    return;
  }
  FileDescriptor file(::open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (file) writeLine(file.get(), line);
}

std::string logFormat(std::string_view pattern, std::initializer_list<std::string_view> args) {
  static constexpr std::string_view kSlot = "%{public}s";
  std::string out;
  auto next = args.begin();
  std::size_t pos = 0;
  while (true) {
    std::size_t at = pattern.find(kSlot, pos);
    if (at == std::string_view::npos || next == args.end()) break;
    out.append(pattern.substr(pos, at - pos));
    out.append(*next++);
    pos = at + kSlot.size();
  }
  out.append(pattern.substr(pos));
  return out;
}

}  // namespace feedsmith
