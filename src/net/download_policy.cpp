// The named settings; see download_policy.h.
#include "net/download_policy.h"

#include <cstdlib>

namespace feedsmith {
namespace {

constexpr long kStallSeconds = 60;
constexpr long kLongestStallSeconds = long{24} * 60 * 60;

long stallSecondsFrom(const char* text) {
  if (text == nullptr || *text == '\0') return kStallSeconds;
  long seconds = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kStallSeconds;
    seconds = seconds * 10 + (*c - '0');
    if (seconds > kLongestStallSeconds) return kStallSeconds;
  }
  return seconds == 0 ? kStallSeconds : seconds;
}

}  // namespace

long defaultStallSeconds() {
  // Read once: the environment does not change during a run, and a setting must not change between transfers.
  static const long seconds = stallSecondsFrom(std::getenv("FEEDSMITH_STALL_SECONDS"));
  return seconds;
}

DownloadSettings packageDownloads() {
  DownloadSettings settings;
  settings.failOnErrorStatus = true;
  settings.acceptCompressed = false;
  settings.maxBodyBytes = kMaxPackageBytes;
  return settings;
}

DownloadSettings screenshotDownloads() {
  DownloadSettings settings;
  settings.maxBodyBytes = kMaxImageBytes;
  settings.acceptCompressed = true;
  settings.maxTransfers = kImageTransfers;
  return settings;
}

DownloadSettings apiDownloads() {
  DownloadSettings settings;
  settings.maxBodyBytes = kMaxApiAnswerBytes;
  settings.acceptCompressed = true;
  return settings;
}

DownloadSettings imageDownloads() {
  DownloadSettings settings = screenshotDownloads();
  settings.failOnErrorStatus = true;
  return settings;
}

}  // namespace feedsmith
