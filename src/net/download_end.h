// How a transfer ended, and the one wording of it that every message uses
// ("the server answered 404 Not Found", "the connection closed after 10 bytes
// of 20"), so that a package, a screenshot and a checked image fail alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace feedsmith {

struct DownloadEnd {
  enum class Kind {
    completed,    // the whole body arrived (whatever the status)
    stopped,      // the consumer refused the body
    tooLarge,     // longer than the settings' maxBodyBytes
    truncated,    // the connection ended before the announced length
    errorStatus,  // a status of 400 or more, with failOnErrorStatus
    failed,       // anything else on the way: `reason` says what
  };
  Kind kind = Kind::failed;
  long status = 0;                        // the last response's HTTP status; 0 when none came
  std::uint64_t received = 0;             // body bytes handed to the consumer
  std::optional<std::uint64_t> expected;  // the announced length, when there was one
  std::uint64_t limit = 0;                // for `tooLarge`: the cap the body passed
  std::string reason;                     // for `failed`: libcurl's description with its detail, or
                                          // "too many open files" when that is what it was
  std::string contentType;                // the last response's Content-Type as sent; empty when none
  // The last response's headers that the request asked to keep, by the name it gave, when they came.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of a kept header, or nullptr.
  const std::string* header(const std::string& name) const;
};

// What happened, as a clause to follow "…: " in a message, without a final
// period: "the server answered 404 Not Found", "the connection closed after
// 10 bytes of 20", "the body is larger than 256 MiB", "the transfer was
// stopped", the reason of a failure; "the whole body arrived" for a transfer
// that completed.
std::string describe(const DownloadEnd& end);

}  // namespace feedsmith
