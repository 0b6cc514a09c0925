// The wording of a transfer's end; see download_end.h.
#include "net/download_end.h"

#include "net/http_status.h"

namespace feedsmith {
namespace {

// A cap as set (whole MiB), else in bytes.
std::string sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string describe(const DownloadEnd& end) {
  using Kind = DownloadEnd::Kind;
  switch (end.kind) {
    case Kind::completed: return "the whole body arrived";
    case Kind::stopped: return "the transfer was stopped";
    case Kind::tooLarge:
      return end.limit != 0 ? "the body is larger than " + sizeText(end.limit) : "the body is larger than allowed";
    case Kind::truncated: {
      std::string text = "the connection closed after " + std::to_string(end.received) + " bytes";
      if (end.expected) text += " of " + std::to_string(*end.expected);
      return text;
    }
    case Kind::errorStatus: return "the server answered " + describeHttpStatus(end.status);
    case Kind::failed: break;
  }
  return end.reason.empty() ? "the transfer failed" : end.reason;
}

const std::string* DownloadEnd::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

}  // namespace feedsmith
