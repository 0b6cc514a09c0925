// Fetching an .ipa: the bytes go to a file in the import's temporary folder and
// through SHA-256 while they arrive, so the digest is ready when the transfer
// ends and the file is never read a second time for it.
//
// Receiving, writing and hashing each run on a thread of their own. The
// transfer copies each piece into a small ring of blocks; the writer and the
// hasher take every block in turn, and a block is reused only once both have
// had it. On a fast link that makes the time about that of the slowest of the
// three rather than their sum, and memory is the ring's, whatever the size.
// Where the system refuses the threads, the transfer's thread does all three.
//
// The writer follows the archive's local headers (formats/zip/local_header_follower.h)
// and writes only what may be read, at its offsets; the file still has the
// body's length, with holes where the rest would be, and the package carries
// the ranges written. The hasher takes every byte, so the digest is the whole body's.
#include "import/remote_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bundle/unpacked_entries.h"
#include "formats/zip/local_header_follower.h"
#include "media/package_digest.h"
#include "net/address.h"
#include "util/block_ring.h"
#include "util/byte_ranges.h"
#include "util/byte_reader.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/file_name.h"
#include "util/ring_threads.h"
#include "util/thread_start.h"

namespace feedsmith {
namespace {

std::string failed(const std::string& address, const std::string& reason) {
  return "Failed to download the .ipa at " + shownAddress(address) + ": " + reason + ".";
}

class PackageBody : public DownloadConsumer {
 public:
  PackageBody(const std::string& address, const std::filesystem::path& path, Spool spool,
              std::optional<std::uint64_t> listedSize = std::nullopt)
      : address_(address), path_(path), listedSize_(listedSize) {
    if (spool == Spool::readable) follower_.emplace(mayBeUnpacked);
  }

  void begin() override {
    file_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file_) throwWriteError(path_, errno);
    try {
      threads_.start([this] { ring_.read(0, [this](Bytes block) { write(block); }); });
      threads_.start([this] { ring_.read(1, [this](Bytes block) { digest_.update(block); }); });
    } catch (const ThreadStartError&) {
      // No threads to be had (a task or memory limit): each piece is written and hashed as it arrives.
      threads_.stop();
      inTurn_ = true;
    }
  }

  // Set before the first piece is pushed, so the writer's thread sees it through the ring.
  void announced(std::uint64_t length) override {
    if (follower_) follower_->announced(length);
  }

  bool body(Bytes piece) override {
    received_ += piece.size();
    if (!inTurn_) return ring_.push(piece);
    write(piece);
    digest_.update(piece);
    return true;
  }

  void end(const DownloadEnd& end) override {
    if (end.kind == DownloadEnd::Kind::tooLarge && listedSize_ && end.limit == *listedSize_) {
      // Not the package listed: what came is of no use, and the finding is the size.
      threads_.stop();
      threads_.rethrowIfFailed();
      file_ = FileDescriptor();
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
      pastListedSize_ = true;
      announcedSize_ = end.expected;
      return;
    }
    if (end.kind != DownloadEnd::Kind::completed) {
      // A failed write or hash stops the transfer: that failure is the one to report.
      threads_.stop();
      threads_.rethrowIfFailed();
      throw NetworkError(failed(address_, describe(end)));
    }
    ring_.close();
    threads_.finish();
    if (follower_ && follower_->dropped()) {
      // The holes up to the end, where the last bytes were left out too.
      if (::ftruncate(file_.get(), static_cast<off_t>(received_)) != 0) throwWriteError(path_, errno);
      kept_ = follower_->kept();
      logDebug(
          logFormat("The download of %{public}s left out %{public}s of its %{public}s bytes, the data of "
                    "entries no step reads.",
                    {shownAddress(address_), std::to_string(received_ - kept_->size()), std::to_string(received_)}));
    }
    if (int error = file_.close()) throwWriteError(path_, error);
    sha256_ = digest_.finish();
    contentType_ = end.contentType;
  }

  std::optional<std::uint64_t> maxBodyBytes() const override { return listedSize_; }

  std::uint64_t received() const { return received_; }
  const std::string& sha256() const { return sha256_; }
  bool pastListedSize() const { return pastListedSize_; }
  std::optional<std::uint64_t> announcedSize() const { return announcedSize_; }
  const std::string& contentType() const { return contentType_; }
  const std::optional<ByteRanges>& kept() const { return kept_; }

 private:
  void write(Bytes block) {
    auto text = [](Bytes bytes) { return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()); };
    if (!follower_) return writeAll(file_.get(), text(block), path_);
    follower_->feed(block,
                    [this, &text](std::uint64_t at, Bytes part) { pwriteAll(file_.get(), text(part), at, path_); });
  }

  const std::string& address_;
  std::filesystem::path path_;
  std::optional<std::uint64_t> listedSize_;
  std::optional<LocalHeaderFollower> follower_;  // on the writer's thread; none when every byte is written
  std::optional<ByteRanges> kept_;
  FileDescriptor file_;
  // Between the transfer and its two readers, the writer (0) and the hasher (1).
  BlockRing ring_{16, 1 << 20, 2};
  Sha256Stream digest_;
  RingThreads threads_{ring_};  // after what its threads use, so that they end first
  bool inTurn_ = false;         // no reader threads: body() writes and hashes itself
  std::uint64_t received_ = 0;
  std::string sha256_;
  bool pastListedSize_ = false;
  std::optional<std::uint64_t> announcedSize_;
  std::string contentType_;
};

// A package body whose failure is kept rather than ending the other transfers.
class KeptFailure : public DownloadConsumer {
 public:
  KeptFailure(const std::string& address, const std::filesystem::path& path, Spool spool,
              std::optional<std::uint64_t> listedSize)
      : body_(address, path, spool, listedSize) {}

  void begin() override {
    try {
      body_.begin();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  std::optional<std::uint64_t> maxBodyBytes() const override { return body_.maxBodyBytes(); }
  void announced(std::uint64_t length) override {
    if (!failure_) body_.announced(length);
  }
  bool body(Bytes piece) override { return !failure_ && body_.body(piece); }
  void end(const DownloadEnd& end) override {
    if (failure_) return;
    try {
      body_.end(end);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  std::exception_ptr failure() const { return failure_; }
  const PackageBody& package() const { return body_; }

 private:
  PackageBody body_;
  std::exception_ptr failure_;
};

// Where a package named `name` is saved in `folder`: under that name, shortened
// where the file system takes no name so long. Only the file's name: the name
// shown is the whole one.
std::filesystem::path savedAt(const std::filesystem::path& folder, const std::string& name) {
  return folder / fittedFileName(name, longestFileName(folder));
}

}  // namespace

namespace {

std::string safeFileName(std::string name) {
  // A decoded "/" or NUL would make the name a path, or cut it short; other
  // C0 controls have no place in a file's name either.
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  if (name.empty() || name == "." || name == "..") name = "package.ipa";
  return name;
}

}  // namespace

std::string downloadedPackageName(const std::string& address) { return safeFileName(lastPathSegment(address)); }

std::optional<std::string> notAPackage(const DownloadedPackage& package, const std::string& address) {
  // Every zip archive an .ipa can be begins with a record signature: an entry's (PK\3\4), or the end
  // record of an empty one (PK\5\6).
  FileDescriptor file(::open(package.path.c_str(), O_RDONLY | O_CLOEXEC));
  char start[4] = {};
  const std::size_t read = file ? preadAll(file.get(), start, sizeof start, 0, package.path) : 0;
  const std::string_view begins(start, read);
  if (begins == std::string_view("PK\3\4", 4) || begins == std::string_view("PK\5\6", 4)) return std::nullopt;

  // A header of the server's; long enough to name any real type, short enough for one line.
  std::string type = package.contentType.substr(0, 120);
  const std::string head = "The .ipa at " + shownAddress(address);
  std::string lower = type;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.starts_with("text/html") || lower.starts_with("application/xhtml+xml"))
    return head + " is a web page (" + type +
           "), not a zip archive: give the address of the package itself, not of a page that links to it.";
  if (type.empty()) return head + " is not a zip archive, and the server sent no content type.";
  return head + " is not a zip archive: the server sent " + type + ".";
}

DownloadedPackage downloadPackage(const std::string& address, const std::filesystem::path& folder,
                                  const DownloadSettings& settings, Spool spool) {
  DownloadedPackage package;
  const std::string name = downloadedPackageName(address);
  package.path = savedAt(folder, name);
  PackageBody body(address, package.path, spool);

  DownloadSettings own = settings;
  own.maxTransfers = 1;
  downloadShowingProgress(own, {DownloadRequest{address, &body}}, {"Downloading", name},
                          std::chrono::milliseconds(200));

  package.size = static_cast<std::int64_t>(body.received());
  package.sha256 = body.sha256();
  package.contentType = body.contentType();
  package.kept = body.kept();
  return package;
}

}  // namespace feedsmith

namespace feedsmith {

std::vector<Outcome<DownloadedPackage>> downloadPackages(const std::vector<std::string>& addresses,
                                                         const std::filesystem::path& folder,
                                                         const DownloadSettings& settings) {
  std::vector<PackageTransfer> transfers;
  transfers.reserve(addresses.size());
  for (const std::string& address : addresses) {
    PackageTransfer transfer;
    transfer.address = address;
    transfers.push_back(std::move(transfer));
  }
  return downloadPackages(transfers, folder, settings);
}

std::vector<Outcome<DownloadedPackage>> downloadPackages(const std::vector<PackageTransfer>& transfers,
                                                         const std::filesystem::path& folder,
                                                         const DownloadSettings& settings) {
  std::vector<std::unique_ptr<KeptFailure>> bodies;
  std::vector<std::filesystem::path> paths;
  std::vector<DownloadRequest> requests;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    const PackageTransfer& transfer = transfers[i];
    std::filesystem::path place = folder / std::to_string(i);
    std::filesystem::create_directory(place);
    paths.push_back(savedAt(place, transfer.savedName.empty() ? downloadedPackageName(transfer.address)
                                                              : safeFileName(transfer.savedName)));
    bodies.push_back(
        std::make_unique<KeptFailure>(transfer.address, paths.back(), transfer.spool, transfer.listedSize));
    DownloadRequest request{transfer.address, bodies.back().get()};
    request.headers = transfer.headers;
    request.originHeaders = transfer.originHeaders;
    requests.push_back(std::move(request));
  }
  downloadShowingProgress(settings, requests, {"Downloading"}, std::chrono::milliseconds(200));

  std::vector<Outcome<DownloadedPackage>> results;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    if (std::exception_ptr failure = bodies[i]->failure()) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& error) {
        results.push_back(Failure{error.what()});
      }
      continue;
    }
    const PackageBody& body = bodies[i]->package();
    DownloadedPackage package;
    package.path = paths[i];
    package.contentType = body.contentType();
    if (body.pastListedSize()) {
      package.pastListedSize = true;
      package.announcedSize = body.announcedSize();
    } else {
      package.size = static_cast<std::int64_t>(body.received());
      package.sha256 = body.sha256();
      package.kept = body.kept();
    }
    results.push_back(std::move(package));
  }
  return results;
}

}  // namespace feedsmith
