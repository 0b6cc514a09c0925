// The named settings; see download_policy.h.
#include "net/download_policy.h"

namespace feedsmith {

DownloadSettings packageDownloads() {
  DownloadSettings settings;
  settings.failOnErrorStatus = true;
  settings.acceptCompressed = false;
  return settings;
}

DownloadSettings screenshotDownloads() {
  DownloadSettings settings;
  settings.maxBodyBytes = kMaxImageBytes;
  settings.acceptCompressed = true;
  return settings;
}

DownloadSettings imageDownloads() {
  DownloadSettings settings = screenshotDownloads();
  settings.failOnErrorStatus = true;
  return settings;
}

}  // namespace feedsmith
