// The source operation; see source_operation.h.
#include "cli/source_operation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "import/app_step.h"
#include "source/atomic_write.h"
#include "source/document.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

[[noreturn]] void throwReadError(const std::filesystem::path& path, int error) {
  throw FileError("Could not read \"" + path.string() + "\": " + std::generic_category().message(error) + ".");
}

// Closes the descriptor on every way out of the read.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Source makeSource(const SourceCommand& options) {
  Source source;
  source.name = options.name.value_or(kDefaultSourceName);
  source.subtitle = options.subtitle;
  source.description = options.description;
  source.website = options.website;
  source.iconURL = options.icon;
  source.headerURL = options.header;
  source.tintColor = options.tintColor;
  return source;
}

std::string readSourceFile(const std::filesystem::path& path) {
  // O_NONBLOCK so that a FIFO at the path cannot hang the run before it is refused below.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) throwReadError(path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) throwReadError(path, errno);
  if (S_ISDIR(info.st_mode)) throwReadError(path, EISDIR);
  // The source is written back in place, which only a regular file allows; a
  // device such as /dev/zero would otherwise be read until memory runs out.
  if (!S_ISREG(info.st_mode))
    throw FileError("Could not read \"" + path.string() + "\": it is not a regular file.");

  std::string text;
  if (info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwReadError(path, errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::pair<Json, SourceChange> updateExistingSource(const Json& generated, const SourceCommand& options,
                                                   const std::optional<std::filesystem::path>& location) {
  if (!location) throw ValidationError("You must provide a valid path to an existing source JSON file.");
  Json existing = parseDocument(readSourceFile(*location));
  return mergeIntoExisting(generated, existing, options.mergeOptions());
}

SourceOperationResult performSourceOperation(const SourceCommand& options, bool updateExisting,
                                             const std::optional<std::filesystem::path>& ipaURL,
                                             const std::optional<std::filesystem::path>& location) {
  Source source = makeSource(options);

  SourceOperationResult result;
  std::string fileName = kDefaultFileName;
  if (ipaURL) {
    AddedApp added = addImportedApp(source, options.appOptions(), *ipaURL);
    fileName = std::move(added.fileName);
    result.app = console::AppNaming{std::move(added.bundleName), std::move(added.version),
                                    std::move(added.buildVersion)};
  }

  Json tree = encodeSourceDocument(source);
  if (updateExisting) {
    auto [merged, change] = updateExistingSource(tree, options, location);
    tree = std::move(merged);
    result.change = change;
  }

  result.outputURL = location ? *location : std::filesystem::absolute(fileName);
  writeDocument(renderDocument(tree), result.outputURL);
  return result;
}

}  // namespace feedsmith
