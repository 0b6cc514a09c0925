// The image workers; see image_workers.h.
#include "media/image_workers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/image_size.h"
#include "net/address.h"
#include "net/download_end.h"
#include "util/errors.h"
#include "util/thread_start.h"

namespace feedsmith {

std::size_t imageWorkerThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string notAnImage(const std::string& address, long status) {
  // An error page says less than the status it came with.
  if (status >= 400) {
    DownloadEnd answered;
    answered.kind = DownloadEnd::Kind::errorStatus;
    answered.status = status;
    return "Failed to download screenshot at " + shownAddress(address) + ": " + describe(answered);
  }
  return "Invalid image at screenshot URL: " + shownAddress(address);
}

namespace {

// The size of the image kept in `fd`, read back in pieces; nothing when it is not a valid image.
std::optional<ImageSize> measureSpooled(int fd, const std::string& address, const FirstFailure& failure) {
  ImageMeasurer measurer;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::uint64_t offset = 0;;) {
    if (failure.any()) return std::nullopt;  // the result would be dropped anyway
    std::size_t n = preadAll(fd, buffer.data(), buffer.size(), offset, "the screenshot from " + shownAddress(address));
    if (n == 0) break;
    offset += n;
    if (!measurer.feed(Bytes(buffer.data(), n))) return std::nullopt;
  }
  return measurer.finish();
}

std::optional<ImageSize> measureBody(const SpooledBody& body, const std::string& address, const FirstFailure& failure) {
  if (body.file) return measureSpooled(body.file.get(), address, failure);
  ImageMeasurer measurer;
  bool fits = true;
  body.bytes.forEachPiece([&](Bytes piece) { fits = fits && measurer.feed(piece); });
  if (!fits) return std::nullopt;
  return measurer.finish();
}

}  // namespace

ImageWorkers::ImageWorkers(std::size_t threads, std::vector<Screenshot>& results, FirstFailure& failure,
                           std::function<void()> changed)
    : results_(results), failure_(failure), changed_(std::move(changed)) {
  // Fewer threads than asked for (a task or memory limit) only measure more slowly; with
  // none at all, each body is measured on the thread that submits it.
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.push_back(startThread([this] { work(); }));
  } catch (const ThreadStartError&) {
  }
}

ImageWorkers::~ImageWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wakeWorkers_.notify_all();
  for (auto& t : threads_) t.join();
}

void ImageWorkers::submit(std::size_t index, const std::string& address, SpooledBody body) {
  if (threads_.empty()) {
    {
      std::lock_guard lock(mutex_);
      ++busy_;
    }
    measure(Job{index, &address, std::move(body)});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{index, &address, std::move(body)});
  }
  wakeWorkers_.notify_one();
}

std::size_t ImageWorkers::waiting() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// After a failure this can return while other workers are still measuring; only the destructor
// joins them.
void ImageWorkers::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return (queue_.empty() && busy_ == 0) || failure_.any(); });
}

void ImageWorkers::work() {
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(mutex_);
      wakeWorkers_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job.emplace(std::move(queue_.front()));
      queue_.pop_front();
      ++busy_;
    }
    measure(std::move(*job));
  }
}

void ImageWorkers::measure(Job job) {
  try {
    std::optional<ImageSize> size = measureBody(job.body, *job.address, failure_);
    if (!failure_.any()) {
      if (!size) throw NetworkError(notAnImage(*job.address, job.body.status));
      // The credentials were for this download only.
      results_[job.index] = Screenshot{withoutCredentials(*job.address), double(size->width), double(size->height)};
    }
  } catch (...) {
    failure_.record(std::current_exception());
  }
  // The body's blocks go back as soon as its image is measured.
  job.body = SpooledBody{};
  {
    std::lock_guard lock(mutex_);
    --busy_;
  }
  idle_.notify_all();
  if (changed_) changed_();
}

}  // namespace feedsmith
