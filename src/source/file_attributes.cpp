// Owner, group and extended attributes of a replaced file; see file_attributes.h.
#include "source/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

// Failures that mean "not allowed here" or "not here at all", not that the write went wrong.
// (ENOTSUP and EOPNOTSUPP are one number on Linux, two on some other systems.)
bool isRefusal(int error) {
  if constexpr (ENOTSUP != EOPNOTSUPP) {
    if (error == EOPNOTSUPP) return true;
  }
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EROFS;
}

void takeOverOwner(int fd, const struct stat& original, const std::filesystem::path& from) {
  if (::fchown(fd, original.st_uid, original.st_gid) == 0) return;
  if (!isRefusal(errno)) throwWriteError(from, errno);
  // Without privilege the owner stays ours, but the group may still be one of our own.
  if (::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0 && !isRefusal(errno)) throwWriteError(from, errno);
}

// Calls `query` with a buffer until the buffer is large enough; the size can change between calls.
template <typename Query>
bool readGrowing(std::vector<char>& buffer, Query query) {
  while (true) {
    ssize_t size = query(nullptr, 0);
    if (size < 0) return false;
    buffer.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    ssize_t got = query(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

void takeOverExtendedAttributes(int fd, const std::filesystem::path& from) {
  std::vector<char> names;
  if (!readGrowing(names, [&](char* out, std::size_t size) { return ::listxattr(from.c_str(), out, size); })) {
    if (isRefusal(errno)) return;
    throwReadError(from, errno);
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    if (!readGrowing(value, [&](char* out, std::size_t size) { return ::getxattr(from.c_str(), name, out, size); })) {
      if (isRefusal(errno) || errno == ENODATA) continue;  // removed meanwhile, or not ours to read
      throwReadError(from, errno);
    }
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0 && !isRefusal(errno)) throwWriteError(from, errno);
  }
}

}  // namespace

void takeOverAttributes(int fd, const struct stat& original, const std::filesystem::path& from) {
  takeOverOwner(fd, original, from);
  takeOverExtendedAttributes(fd, from);
}

}  // namespace feedsmith
