// Replacing the source file in one step.
//
// The new text goes to a fresh file beside the target, is flushed to disk, gets
// the owner, group, extended attributes and permission bits of the file it
// replaces (or the usual ones for a new file), and is renamed over the target;
// the rename is what makes the change all-or-nothing. Renaming over a symbolic
// link would replace the link itself, so a link is first followed to the file
// it names. Every failure before the rename removes the temporary file and
// leaves the target as it was.
#include "source/atomic_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "source/document.h"
#include "source/edited_document.h"
#include "source/file_attributes.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"
#include "util/temp_dir.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;

// The limit the kernel itself puts on links followed in one lookup.
constexpr int kMaxLinkHops = 40;
// Leaves room for the leading dot and the ".XXXXXX" suffix within a 255-byte name.
constexpr std::size_t kMaxTempStemBytes = 200;
// /proc/self/status is a couple of kilobytes.
constexpr std::size_t kMaxProcStatusBytes = 1 << 20;

// The file a chain of symbolic links ends at; the path itself when it is not a link or does not exist.
fs::path followLinks(const fs::path& target) {
  fs::path path = target;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;  // a new file; a missing directory is reported when the file is made
      throwWriteError(path, errno);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (hops == kMaxLinkHops) throwWriteError(target, ELOOP);
    std::error_code error;
    fs::path link = fs::read_symlink(path, error);
    if (error) throwWriteError(path, error.value());
    // A relative link is resolved from the directory that holds the link.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
}

// Read without changing it: umask(2) can only be read by setting it, which
// would briefly affect any other thread creating files.
mode_t currentUmask() {
  std::string status;
  try {
    status = readRegularFile("/proc/self/status", kMaxProcStatusBytes);
  } catch (const FileError&) {
    // No /proc here: fall back to setting and restoring the mask.
  }
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    char* end = nullptr;
    unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (end != line.c_str() + 6 && mask <= 0777) return static_cast<mode_t>(mask);
    break;
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The name of the temporary file, cut short at a UTF-8 boundary when the target's name is long.
std::string tempStem(const std::string& name) {
  std::size_t length = std::min(name.size(), kMaxTempStemBytes);
  while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return "." + name.substr(0, length) + ".XXXXXX";
}

// A temporary file that is closed and removed unless it was renamed into place.
struct TempFile {
  std::string path;
  FileDescriptor file;
  bool placed = false;

  ~TempFile() {
    file.close();
    if (!placed && !path.empty()) ::unlink(path.c_str());
    if (!path.empty()) unregisterInterruptCleanup(path);
  }
};

int flushToDisk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Hands what the writer has buffered to the file; write errors are thrown as they happen.
class DescriptorOutput : public json::Output {
 public:
  DescriptorOutput(int fd, const fs::path& file) : fd_(fd), file_(file) {}
  void write(std::string_view bytes) override { writeAll(fd_, bytes, file_); }

 private:
  int fd_;
  const fs::path& file_;
};

// Everything but the content: where the file goes, its mode and attributes, the
// flush, the rename and the folder's flush. `writeContent` fills the temporary file and says whether it is to
// replace the target; when not, the temporary file goes and the target is not touched.
bool replaceFile(const fs::path& target, const std::function<bool(int fd, const fs::path& file)>& writeContent) {
  if (target.empty()) throwWriteError(target, ENOENT);
  // The system would take the name only up to the NUL: another file than the one named.
  if (target.native().find('\0') != std::string::npos)
    throw FileError("Could not write " + quotedText(target.native()) + ": the name contains a NUL byte.");
  const fs::path file = followLinks(target);

  mode_t mode;
  struct stat existing;
  bool replacing = false;
  if (::stat(file.c_str(), &existing) == 0) {
    replacing = true;
    if (S_ISDIR(existing.st_mode)) throwWriteError(file, EISDIR);
    if (!S_ISREG(existing.st_mode))
      throw FileError("Could not write \"" + file.string() + "\": it is not a regular file.");
    mode = existing.st_mode & 07777;
  } else if (errno == ENOENT) {
    // Not the 0600 of the temporary file: a web server must be able to read the source.
    mode = 0666 & ~currentUmask();
  } else {
    throwWriteError(file, errno);
  }
  if (file.filename().empty()) throwWriteError(file, EISDIR);

  const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");

  TempFile temp;
  std::string pattern = (directory / tempStem(file.filename().string())).string();
  // O_CREAT | O_EXCL, mode 0600, and registered so that an interrupted run
  // does not leave the half-written file beside the target.
  temp.file = FileDescriptor(createRegisteredFile(pattern));
  if (!temp.file && (errno == EACCES || errno == EPERM || errno == EROFS))
    throw FileError("The folder " + quotedText(directory.string()) + " is not writable, so " +
                    quotedText(file.string()) + " could not be written.");
  if (!temp.file) throwWriteError(file, errno);
  temp.path = pattern;

  if (!writeContent(temp.file.get(), file)) return false;
  if (replacing) takeOverAttributes(temp.file.get(), existing, file);
  if (::fchmod(temp.file.get(), mode) != 0) throwWriteError(file, errno);
  if (int error = flushToDisk(temp.file.get())) throwWriteError(file, error);
  if (int error = temp.file.close()) throwWriteError(file, error);

  if (::rename(temp.path.c_str(), file.c_str()) != 0) throwWriteError(file, errno);
  temp.placed = true;

  // Makes the rename itself durable. The file is already replaced, so only a
  // real write-back failure is worth reporting; some file systems cannot sync
  // a directory at all, and an unreadable directory cannot be opened for it.
  if (FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
    int error = flushToDisk(folder.get());
    if (error == EIO)
      throw FileError("Could not flush the folder of \"" + file.string() +
                      "\" to disk: " + std::generic_category().message(error) + ".");
  }
  return true;
}

}  // namespace

void writeDocumentTree(const json::Value& tree, const fs::path& target) {
  // Rendered straight into the file: the text of a large source would double the memory it takes.
  replaceFile(target, [&](int fd, const fs::path& file) {
    DescriptorOutput out(fd, file);
    renderDocument(tree, out);
    return true;
  });
}

bool writeEditedDocumentTree(const json::Document& document, const struct stat& parsed, int original,
                             const fs::path& target) {
  return replaceFile(target, [&](int fd, const fs::path& file) {
    DescriptorOutput out(fd, file);
    return renderOverOriginal(document, parsed, original, target, out);
  });
}

}  // namespace feedsmith
