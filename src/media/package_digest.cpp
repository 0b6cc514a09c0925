// The .ipa's size and SHA-256 digest for its version entry.
//
// Packages reach a gigabyte, so the digest streams the file through one
// reused buffer instead of reading it whole: memory stays constant and the
// time is that of one sequential read. Failures are returned as descriptions
// (path and the system's reason) because neither measurement may stop an
// import; the caller logs them.
#include "media/package_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

// Small enough that each chunk is still in the CPU cache when it is hashed
// after the kernel copied it; 128 KiB and more measured a third slower.
constexpr std::size_t kChunkBytes = 1 << 16;

// The file layer's form of a failure, as a description instead of an exception.
std::string describe(const char* what, const std::filesystem::path& path, const std::string& reason) {
  return std::string(what) + " \"" + path.string() + "\": " + reason + ".";
}

std::string describe(const char* what, const std::filesystem::path& path, int error) {
  return describe(what, path, std::strerror(error));
}

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string hexadecimal(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

}  // namespace

Outcome<std::int64_t> measurePackageSize(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Failure{describe("Could not read the size of", path, errno)};
  // A folder or device has no meaningful length of contents.
  if (S_ISDIR(info.st_mode)) return Failure{describe("Could not read the size of", path, EISDIR)};
  if (!S_ISREG(info.st_mode)) return Failure{describe("Could not read the size of", path, "it is not a regular file")};
  return static_cast<std::int64_t>(info.st_size);
}

Outcome<std::string> computePackageDigest(const std::filesystem::path& path, const std::atomic<bool>* cancelled,
                                          ProgressLine* progress) {
  // Like the size, the digest is only of a file's contents, not of a folder or a device.
  FileDescriptor file;
  std::uint64_t size = 0;
  try {
    file = openRegularFile(path, size);
  } catch (const FileError& error) {
    return Failure{error.what()};
  }
  const int fd = file.get();
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return Failure{"Cannot start a SHA-256 computation for " + path.string()};

  std::vector<unsigned char> buffer(kChunkBytes);
  ProgressState state;
  state.total = size;
  for (;;) {
    if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
      return Failure{"The SHA-256 computation for " + path.string() + " was cancelled"};
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{describe("Could not read", path, errno)};
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1)
      return Failure{"Cannot compute the SHA-256 digest of " + path.string()};
    if (progress != nullptr) {
      state.done += static_cast<std::uint64_t>(n);
      progress->update(state);
    }
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return Failure{"Cannot compute the SHA-256 digest of " + path.string()};

  return hexadecimal(digest, length);
}

struct Sha256Stream::State {
  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx{EVP_MD_CTX_new()};
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) != 1)
    throw Error("Cannot start a SHA-256 computation.");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(Bytes piece) {
  if (EVP_DigestUpdate(state_->ctx.get(), piece.data(), piece.size()) != 1)
    throw Error("Cannot compute a SHA-256 digest.");
}

std::string Sha256Stream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx.get(), digest, &length) != 1) throw Error("Cannot compute a SHA-256 digest.");
  return hexadecimal(digest, length);
}

}  // namespace feedsmith
