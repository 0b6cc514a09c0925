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
  std::size_t maxTransfers = 16;              // at once; each holds a connection and its consumer's spool
  long connectTimeoutSeconds = 60;            // slow proxies and image hosts take their time to answer
  long stallSeconds = defaultStallSeconds();  // no byte for this long fails a transfer
  std::uint64_t maxBodyBytes = 0;             // 0: no cap
  bool acceptCompressed = false;   // ask for and unpack compressed bodies (not for packages: they are hashed)
  bool failOnErrorStatus = false;  // a status of 400 or more ends the transfer before its body
};

// A body larger than this is not an image we measure.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t(256) << 20;

// An .ipa: an error status is a failure, and the bytes come as served, never
// unpacked by the transfer, since the digest is of them. No cap: packages
// reach gigabytes, and the disk is what bounds them.
DownloadSettings packageDownloads();
// A screenshot given on the command line: measured whatever the status (the
// body decides), compressed bodies welcome, capped at kMaxImageBytes.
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
