// The path of a source file as the system reaches it; see source_location.h.
#include "source/source_location.h"

#include <stdlib.h>

#include <cstdlib>
#include <memory>

namespace feedsmith {
namespace {

namespace fs = std::filesystem;

// realpath(3): the system's own resolution of every link, "." and "..".
bool resolve(const fs::path& path, fs::path& resolved) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return false;
  resolved = real.get();
  return true;
}

}  // namespace

fs::path reachedPath(const fs::path& path) {
  const fs::path name = path.filename();
  fs::path resolved;
  if (name.empty() || name == "." || name == "..") return resolve(path, resolved) ? resolved : path;
  // The name itself may be a link; the writer follows it, and the messages keep the name given.
  if (!resolve(path.has_parent_path() ? path.parent_path() : fs::path("."), resolved)) return path;
  return resolved / name;
}

}  // namespace feedsmith
