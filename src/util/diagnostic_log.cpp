// syslog and FEEDSMITH_LOG; see diagnostic_log.h.
#include "util/diagnostic_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "build_settings.h"
#include "util/file_io.h"
#include "util/visible_text.h"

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

// The log file, opened without waiting (a FIFO without a reader would block
// open() for ever) and only when it is a regular file: a FIFO, a terminal or a
// device is not a log. Closed when there is none to write to.
FileDescriptor openLogFile(const char* path) {
  struct stat info {};
  if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return {};
  FileDescriptor file(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (!file) return {};
  // Checked again on what was opened: the path may have changed in between.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return file;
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
  std::string line = utcTimestamp() + (level == LogLevel::debug ? " debug " : " error ") + settings::kLogSubsystem +
                     " [Main] " + visibleText(text) + "\n";
  if (std::string_view(target) == "stderr") {
    writeLine(STDERR_FILENO, line);
    return;
  }
  if (FileDescriptor file = openLogFile(target)) writeLine(file.get(), line);
}

void warnIfLogFolderMissing() {
  const char* target = std::getenv("FEEDSMITH_LOG");
  if (target == nullptr || *target == '\0' || std::string_view(target) == "stderr") return;
  std::string_view path(target);
  std::size_t slash = path.rfind('/');
  // A bare name lies in the working folder, which exists.
  if (slash == std::string_view::npos) return;
  std::string folder(slash == 0 ? "/" : path.substr(0, slash));
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 ? S_ISDIR(info.st_mode) : (errno != ENOENT && errno != ENOTDIR)) return;
  writeLine(STDERR_FILENO, "\u26A0\uFE0F FEEDSMITH_LOG names a file in a folder that does not exist (" +
                               visibleText(folder) + "): the log goes to the system log only.\n");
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
