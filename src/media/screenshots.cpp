// Downloading screenshots on the downloader and measuring them on the image workers.
//
// The transfers run on the calling thread, at most `maxTransfers` at a time.
// While a body arrives it is kept in memory, in blocks of a pool shared by all
// bodies (writing every screenshot to disk and reading it back cost more than
// the decoding; body_blocks.h says why blocks); a body that does not fit goes
// to an unnamed temporary file of its own. Only its first bytes are looked at, so that a download that cannot
// be an image (an HTML page, say) is stopped at once. A finished body is handed to the
// image workers, which measure it while the other transfers go on; new
// transfers wait while bodies queue up for the workers, so the number of open
// spool files stays bounded. The first failure, of a transfer or of a
// measurement, ends everything else and is the one reported.
//
// Response status and content type are not examined: whatever body arrives
// is measured. A body that is no image, answered with an error status, is
// reported with that status rather than as an invalid image.
#include "media/screenshots.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "media/body_blocks.h"
#include "media/image_size.h"
#include "media/image_workers.h"
#include "net/address.h"
#include "net/downloader.h"
#include "util/errors.h"
#include "util/temp_dir.h"

namespace feedsmith {
namespace {

std::string invalidImage(const std::string& address) {
  return "Invalid image at screenshot URL: " + shownAddress(address);
}

std::string downloadFailed(const std::string& address, const std::string& reason) {
  return "Failed to download screenshot at " + shownAddress(address) + ": " + reason;
}

class ScreenshotBody : public DownloadConsumer {
 public:
  ScreenshotBody(std::size_t index, const std::string& address, ImageWorkers& workers, FirstFailure& failure,
                 BlockPool& pool)
      : index_(index), address_(address), workers_(workers), failure_(failure) {
    spool_.bytes = HeldBody(pool);
  }

  void announced(std::uint64_t length) override {
    // The blocks for the whole body at once where the pool has them; else they are taken as it grows.
    if (length == 0 || length > kMaxBodyInMemory) return;
    spool_.bytes.reserve(static_cast<std::size_t>(length));
  }

  bool body(Bytes piece) override {
    if (head_.size() < kImageSniffBytes) {
      std::size_t take = std::min(piece.size(), kImageSniffBytes - head_.size());
      const Bytes first = piece.first(take);
      head_.insert(head_.end(), first.begin(), first.end());
      if (!mayBeImage(head_)) return false;
    }
    if (!spool_.file) {
      if (spool_.bytes.size() + piece.size() <= kMaxBodyInMemory && spool_.bytes.append(piece)) return true;
      if (!spill()) return false;
    }
    return write(piece);
  }

  void end(const DownloadEnd& end) override {
    using Kind = DownloadEnd::Kind;
    switch (end.kind) {
      case Kind::completed: {
        SpooledBody body = std::move(spool_);
        spool_ = SpooledBody();
        body.status = end.status;
        workers_.submit(index_, address_, std::move(body));
        return;
      }
      case Kind::stopped:
        if (spoolError_ != 0) {
          fail(FileError("Could not keep the screenshot downloaded from " + shownAddress(address_) + ": " +
                         std::strerror(spoolError_)));
        }
        fail(NetworkError(notAnImage(address_, end.status)));
      case Kind::tooLarge: fail(NetworkError(invalidImage(address_)));
      case Kind::truncated:
      case Kind::errorStatus:  // not asked for: the body is measured whatever the status
      case Kind::failed: fail(NetworkError(downloadFailed(address_, describe(end))));
    }
  }

 private:
  // A body larger than this goes to a file even when the pool has room.
  static constexpr std::size_t kMaxBodyInMemory = std::size_t(8) << 20;

  // Moves what is held in memory to a file of its own, giving its blocks back.
  bool spill() {
    try {
      spool_.file = FileDescriptor(openUnnamedTemporaryFile());
    } catch (const FileError&) {
      if (errno == EMFILE || errno == ENFILE) fail(NetworkError(downloadFailed(address_, "too many open files")));
      throw;
    }
    bool written = true;
    spool_.bytes.forEachPiece([&](Bytes piece) { written = written && write(piece); });
    spool_.bytes.release();
    return written;
  }

  bool write(Bytes piece) {
    const std::uint8_t* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      ssize_t n = ::write(spool_.file.get(), data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        spoolError_ = n < 0 ? errno : EIO;
        return false;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Records the error unless another came first, and throws the first one.
  template <typename E>
  [[noreturn]] void fail(const E& error) {
    spool_ = SpooledBody();
    failure_.record(std::make_exception_ptr(error));
    failure_.rethrowIfAny();
    throw error;  // not reached: a failure has just been recorded
  }

  std::size_t index_;
  const std::string& address_;
  ImageWorkers& workers_;
  FirstFailure& failure_;
  SpooledBody spool_;
  std::vector<std::uint8_t> head_;
  int spoolError_ = 0;
};

}  // namespace

std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses, const ScreenshotLimits& limits) {
  if (addresses.empty()) return {};

  Downloader downloader(limits.downloads);

  std::vector<Screenshot> results(addresses.size());
  FirstFailure failure;
  BlockPool pool(limits.memoryForBodies);
  ImageWorkers workers(limits.measuringThreads, results, failure, [&downloader] { downloader.wake(); });

  std::vector<std::unique_ptr<ScreenshotBody>> bodies;
  std::vector<DownloadRequest> requests;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    bodies.push_back(std::make_unique<ScreenshotBody>(i, addresses[i], workers, failure, pool));
    requests.push_back(DownloadRequest{addresses[i], bodies.back().get()});
  }

  ProgressLine progress({"Downloading"}, std::chrono::milliseconds(500), STDERR_FILENO);
  DownloadHooks hooks;
  // Finished bodies wait in memory or open files; hold further transfers back while the workers are behind.
  hooks.mayStartMore = [&] { return workers.waiting() < limits.measuringThreads; };
  hooks.betweenRounds = [&] { failure.rethrowIfAny(); };
  hooks.progress = &progress;
  downloader.run(requests, hooks);
  progress.finish();

  workers.drain();
  failure.rethrowIfAny();
  return results;
}

}  // namespace feedsmith
