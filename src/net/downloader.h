// The one downloader: transfers on libcurl's multi interface, on the calling thread.
//
// Every download of the tool runs here under the same rules: http and https
// only, also after a redirect; at most ten redirects; TLS verified; a connect
// timeout and a stall limit (no byte for a while ends the transfer); at most a
// set number of transfers at a time, started in the order given. The body is
// handed to the transfer's consumer piece by piece as it arrives, so nothing
// here holds a whole body. How a transfer ended is reported to the consumer,
// which decides what that means (a screenshot measures its body whatever the
// status; a package refuses an error status).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/byte_reader.h"
#include "util/progress_line.h"

namespace feedsmith {

// How long a transfer may go without a byte: 60 seconds, or the whole number
// of seconds (1 to 86400) in FEEDSMITH_STALL_SECONDS, read once; another value
// there is ignored.
long defaultStallSeconds();

struct DownloadSettings {
  std::size_t maxTransfers = 16;  // at once; each holds a connection and its consumer's spool
  long connectTimeoutSeconds = 30;
  long stallSeconds = defaultStallSeconds();  // no byte for this long fails a transfer
  std::uint64_t maxBodyBytes = 0;  // 0: no cap
  bool acceptCompressed = false;   // ask for and unpack compressed bodies (not for packages: they are hashed)
  bool failOnErrorStatus = false;  // a status of 400 or more ends the transfer before its body
};

struct DownloadEnd {
  enum class Kind {
    completed,    // the whole body arrived (whatever the status)
    stopped,      // the consumer refused the body
    tooLarge,     // longer than maxBodyBytes
    truncated,    // the connection ended before the announced length
    errorStatus,  // a status of 400 or more, with failOnErrorStatus
    failed,       // anything else on the way: `reason` says what
  };
  Kind kind = Kind::failed;
  long status = 0;                        // the last response's HTTP status; 0 when none came
  std::uint64_t received = 0;             // body bytes handed to the consumer
  std::optional<std::uint64_t> expected;  // the announced length, when there was one
  std::string reason;                     // for `failed`: libcurl's description with its detail, or
                                          // "too many open files" when that is what it was
};

class DownloadConsumer {
 public:
  virtual ~DownloadConsumer() = default;
  // Just before the transfer starts (a place to open a spool). May throw: that ends every transfer.
  virtual void begin() {}
  // The next piece of the body; false stops the transfer (it then ends as `stopped`). May throw:
  // that ends every transfer, and run() passes the exception on.
  virtual bool body(Bytes piece) = 0;
  // How it ended. May throw: that ends every other transfer, and run() passes the exception on.
  virtual void end(const DownloadEnd& end) = 0;
};

struct DownloadRequest {
  std::string address;
  DownloadConsumer* consumer = nullptr;
};

struct DownloadHooks {
  // Asked before each further transfer is started; false holds the rest back
  // (the screenshot measurer uses it to keep its backlog bounded).
  std::function<bool()> mayStartMore;
  // Called between rounds of the loop, on its thread. May throw to end every transfer.
  std::function<void()> betweenRounds;
  // Totals of every transfer, when given.
  ProgressLine* progress = nullptr;
};

class Downloader {
 public:
  explicit Downloader(DownloadSettings settings = {});
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Runs every request to its end. Returns when all have ended; whatever a
  // consumer or a hook throws ends the others unfinished and is passed on.
  void run(const std::vector<DownloadRequest>& requests, const DownloadHooks& hooks = {});
  // From any thread: makes run() look at its hooks again now rather than at its next wake-up.
  void wake();

 private:
  struct State;
  DownloadSettings settings_;
  std::unique_ptr<State> state_;
};

// The common run: `requests` under `settings`, with one line of their totals
// on standard error headed `label`, shown once they take longer than `delay`
// and erased when they end.
void downloadShowingProgress(const DownloadSettings& settings, const std::vector<DownloadRequest>& requests,
                             const ProgressLabel& label, std::chrono::milliseconds delay);

}  // namespace feedsmith
