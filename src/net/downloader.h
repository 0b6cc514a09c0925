// The one downloader: transfers on libcurl's multi interface, on the calling thread.
//
// Every download of the tool runs here under the same rules: http and https
// only, also after a redirect; at most ten redirects; TLS verified; a connect
// timeout and a stall limit (no byte for a while ends the transfer); at most a
// set number of transfers at a time, started in the order given (the settings
// for each kind of transfer are in download_policy.h). The body is
// handed to the transfer's consumer piece by piece as it arrives, so nothing
// here holds a whole body. How a transfer ended is reported to the consumer,
// which decides what that means (a screenshot measures its body whatever the
// status; a package refuses an error status).
//
// Headers a request sends to its own origin only (a token for an API) make the
// downloader follow redirects itself: each hop is a new request, and those
// headers go with it only while it stays on the first address's scheme, host
// and port, so a redirect to a storage host never carries them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/download_end.h"
#include "net/download_policy.h"
#include "util/byte_reader.h"
#include "util/progress_line.h"

namespace feedsmith {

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
  DownloadRequest() = default;
  DownloadRequest(std::string to, DownloadConsumer* by) : address(std::move(to)), consumer(by) {}

  std::string address;
  DownloadConsumer* consumer = nullptr;
  std::vector<std::string> headers;        // "Name: value", sent on every hop
  std::vector<std::string> originHeaders;  // sent only to the origin of `address`; never shown or logged
  std::vector<std::string> keptHeaders;    // names of response headers to hand back in DownloadEnd::headers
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
