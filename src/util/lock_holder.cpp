// Naming a lock's holder; see lock_holder.h.
//
// A line of /proc/locks reads "7: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF":
// its number, the kind, the mode, the access, the holder's process id, the
// device (major and minor, in hexadecimal) and inode of the file, and the range.
// A waiter's line has "->" after its number.
#include "util/lock_holder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "util/file_io.h"

namespace feedsmith {
namespace {

// The words of one line, split on spaces.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

template <typename Number>
bool readNumber(std::string_view text, Number& value, int base = 10) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && stop == end;
}

// "08:01:5678": the device and inode of the file the line is about.
bool sameFile(std::string_view word, dev_t device, ino_t inode) {
  std::size_t first = word.find(':');
  std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  std::uint64_t number = 0;
  return readNumber(word.substr(0, first), major, 16) &&
         readNumber(word.substr(first + 1, second - first - 1), minor, 16) &&
         readNumber(word.substr(second + 1), number) && major == ::major(device) && minor == ::minor(device) &&
         number == inode;
}

// The process's command name, without its line break; empty when it cannot be read.
std::string commandName(pid_t pid) {
  try {
    std::string name = readRegularFile("/proc/" + std::to_string(pid) + "/comm", 256);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<pid_t> byteRangeHolder(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_pid <= 0) return std::nullopt;
  return probe.l_pid;
}

}  // namespace

std::optional<pid_t> flockHolderIn(std::string_view locks, dev_t device, ino_t inode) {
  while (!locks.empty()) {
    std::size_t end = locks.find('\n');
    std::string_view line = locks.substr(0, end);
    locks = end == std::string_view::npos ? std::string_view() : locks.substr(end + 1);
    std::vector<std::string_view> words = wordsOf(line);
    // number, kind, mode, access, pid, device:inode, start, end
    if (words.size() < 6 || words[1] != "FLOCK") continue;
    pid_t pid = 0;
    if (readNumber(words[4], pid) && pid > 0 && sameFile(words[5], device, inode)) return pid;
  }
  return std::nullopt;
}

std::optional<LockHolder> lockHolderOf(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return std::nullopt;
  std::optional<pid_t> pid;
  try {
    pid = flockHolderIn(readRegularFile("/proc/locks", 64u << 20), file.st_dev, file.st_ino);
  } catch (const std::exception&) {
    // No /proc, or too many locks to read: the other way may still say.
  }
  if (!pid) pid = byteRangeHolder(fd);
  if (!pid) return std::nullopt;
  return LockHolder{*pid, commandName(*pid)};
}

}  // namespace feedsmith
