// The .ipa's size and SHA-256 digest for its version entry.
//
// Packages reach gigabytes, so the digest streams the file through a small
// ring of blocks instead of reading it whole: memory stays constant. The reads
// run on a thread of their own, so the kernel's copy of each block overlaps the
// hashing of the one before and the time is that of the hashing alone (read and
// hashed in turn, the copy added a sixth); where no thread can be had, and for
// a package of a few megabytes, they are done in turn. Failures are returned as descriptions
// (path and the system's reason) because neither measurement may stop an
// import; the caller logs them.
#include "media/package_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "util/block_ring.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/ring_threads.h"
#include "util/thread_start.h"

namespace feedsmith {
namespace {

// 8 MiB in flight: smaller blocks measured slower, more of them no faster.
constexpr std::size_t kBlocks = 8;
constexpr std::size_t kBlockBytes = 1 << 20;
// A package this small is read and hashed in turn, in one block sized to it:
// a thread and 8 MiB of blocks cost more to set up than the overlap saves.
constexpr std::uint64_t kInTurnBytes = 2 * kBlockBytes;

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
  text.reserve(std::size_t{length} * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

}  // namespace

void startLibcryptoForRun() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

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

  ProgressState state;
  state.total = size;
  auto hash = [&](Bytes block) {
    if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
      throw Error("The SHA-256 computation for " + path.string() + " was cancelled");
    if (EVP_DigestUpdate(ctx.get(), block.data(), block.size()) != 1)
      throw Error("Cannot compute the SHA-256 digest of " + path.string());
    if (progress != nullptr) {
      state.done += block.size();
      progress->update(state);
    }
  };
  // Into `block`, all of it unless the file ends first; 0 at its end.
  auto readInto = [&](std::span<std::uint8_t> block) -> std::size_t {
    ssize_t n;
    do n = ::read(fd, block.data(), block.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) throw FileError(describe("Could not read", path, errno));
    return static_cast<std::size_t>(n);
  };

  // In turn, with a block that holds the whole file (and sees its end in the same read) where it is small.
  auto inTurn = [&](std::size_t blockBytes) {
    std::vector<std::uint8_t> block(blockBytes);
    for (std::size_t n = readInto(block); n != 0; n = readInto(block)) hash(Bytes(block.data(), n));
  };

  try {
    if (size < kInTurnBytes) {
      inTurn(static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, 4096, kBlockBytes)));
    } else {
      BlockRing ring(kBlocks, kBlockBytes, 1);
      RingThreads threads(ring);
      bool apart = true;
      try {
        threads.start([&] {
          for (std::span<std::uint8_t> block = ring.nextBlock(); !block.empty(); block = ring.nextBlock()) {
            const std::size_t n = readInto(block);
            if (n == 0) return ring.close();
            ring.publish(n);
          }
        });
      } catch (const ThreadStartError&) {
        apart = false;  // no thread to be had: the same work, in turn
      }
      if (apart) {
        threads.run([&] { ring.read(0, hash); });
        threads.finish();
      } else {
        inTurn(kBlockBytes);
      }
    }
  } catch (const Error& error) {
    return Failure{error.what()};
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
