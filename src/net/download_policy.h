// How each kind of transfer is made: the settings a package, a screenshot and
// an image checked by verify are downloaded under, named here so that a limit
// is set in one place and every consumer of that kind gets the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace feedsmith {

// How long a transfer may go without a byte: 60 seconds, or the whole number
// of seconds (1 to 86400) in FEEDSMITH_STALL_SECONDS, read once; another value
// there is ignored.
long defaultStallSeconds();

struct DownloadSettings {
  // At once; each holds a connection and its consumer's spool. Fewer when the
  // descriptor limit has no room for them (descriptor_budget.h).
  std::size_t maxTransfers = 16;
  long connectTimeoutSeconds = 60;            // slow proxies and image hosts take their time to answer
  long stallSeconds = defaultStallSeconds();  // no byte for this long fails a transfer
  std::uint64_t maxBodyBytes = 0;             // 0: no cap
  // Ask for and unpack bodies compressed with gzip or deflate, and refuse any other compression (not for
  // packages: they are hashed as served).
  bool acceptCompressed = false;
  bool failOnErrorStatus = false;  // a status of 400 or more ends the transfer before its body
};

// Images at once: image hosts answer each request after a round trip or more,
// so on a slow link the time is the round trips, and 50 at a time keeps up
// with what curl -Z runs; each body is small enough for that many.
inline constexpr std::size_t kImageTransfers = 50;

// A body larger than this is not an image we measure.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t(256) << 20;

// A body larger than this is not an app package: twice the largest app the App
// Store takes, so that a server that never ends its body cannot fill the disk.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t(8) << 30;

// An .ipa: an error status is a failure, and the bytes come as served, never
// unpacked by the transfer, since the digest is of them; capped at kMaxPackageBytes.
DownloadSettings packageDownloads();
// A screenshot given on the command line: measured whatever the status (the
// body decides), gzip and deflate welcome, capped at kMaxImageBytes,
// kImageTransfers at once.
DownloadSettings screenshotDownloads();
// A web API's JSON answer: capped at kMaxApiAnswerBytes, compressed bodies
// welcome, and an error status read like any answer, since the caller words
// what each one means (not found, a rate limit).
DownloadSettings apiDownloads();
inline constexpr std::uint64_t kMaxApiAnswerBytes = std::uint64_t(16) << 20;

// An icon, header or screenshot that verify checks: as a screenshot, but an
// error status is a finding of its own, so it ends the transfer.
DownloadSettings imageDownloads();

}  // namespace feedsmith
