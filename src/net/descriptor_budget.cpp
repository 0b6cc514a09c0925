// The transfers the descriptor limit leaves room for; see descriptor_budget.h.
#include "net/descriptor_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace feedsmith {
namespace {

// Descriptors open now, from /proc/self/fd (less the one reading it); nothing without /proc.
std::optional<std::size_t> openDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return std::nullopt;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count > 0 ? count - 1 : 0;
}

}  // namespace

std::size_t transfersWithin(std::size_t wanted, std::optional<std::size_t> free) {
  wanted = std::max<std::size_t>(wanted, 1);
  if (!free) return wanted;
  const std::size_t usable = *free > kReservedDescriptors ? *free - kReservedDescriptors : 0;
  return std::clamp<std::size_t>(usable / kDescriptorsPerTransfer, 1, wanted);
}

std::optional<std::size_t> freeDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // Without /proc, assume the three standard streams and a few the libraries keep.
  const std::size_t open = openDescriptors().value_or(8);
  const auto soft = static_cast<std::size_t>(limit.rlim_cur);
  return soft > open ? soft - open : 0;
}

}  // namespace feedsmith
