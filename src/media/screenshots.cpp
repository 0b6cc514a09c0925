// Downloading screenshots concurrently and measuring each once it has arrived.
//
// All transfers run on one libcurl multi handle in the calling thread: every
// download is started before any result is awaited, and nothing is shared
// between threads. While a body arrives it goes to an unnamed temporary file
// of its own; only its first bytes are looked at, so that a download that
// cannot be an image (an HTML page, say) is stopped at once. When a download
// is complete its image is decoded from that file, one image at a time in
// completion order: some decoders need memory in proportion to the image (a
// progressive JPEG's coefficients, a whole WebP file), and decoding them all
// side by side would make memory grow with the number of screenshots. Results
// land in the slot of their address, which keeps the given order (and gives
// equal records for an address given twice). The first transfer to end badly,
// in completion order, decides the error; the others are removed from the
// multi handle unfinished, which closes their connections.
//
// The downloads behave like a browser's: redirects are followed (http and
// https only, at most 10), TLS is verified, compressed bodies are unpacked,
// and a connection that makes no progress for a while fails. Response status
// and content type are not examined: whatever body arrives is measured.
#include "media/screenshots.h"

#include <curl/curl.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "build_settings.h"
#include "media/image_size.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/temp_dir.h"

namespace feedsmith {
namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kProtocols = "http,https";

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw NetworkError("Unable to initialise libcurl.");
  });
}

std::string invalidImage(const std::string& address) { return "Invalid image at screenshot URL: " + address; }

std::string downloadFailed(const std::string& address, const std::string& reason, const char* detail) {
  std::string message = "Failed to download screenshot at " + address + ": " + reason;
  std::string extra = detail ? detail : "";
  while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r' || extra.back() == ' ')) extra.pop_back();
  if (!extra.empty() && extra != reason) message += " (" + extra + ")";
  return message;
}

struct Transfer {
  std::size_t index = 0;
  const std::string* address = nullptr;
  std::uint64_t maxBodyBytes = 0;
  std::uint64_t bodyBytes = 0;
  bool bodyRefused = false;  // too long, or not an image: the write callback stopped the transfer
  int spoolError = 0;              // the body could not be kept
  std::vector<std::uint8_t> head;  // the first bytes, until they have decided the body may be an image
  FileDescriptor spool;            // the body, kept until it is complete
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  bool added = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  t->bodyBytes += length;
  if (t->head.size() < kImageSniffBytes) {
    std::size_t take = std::min(length, kImageSniffBytes - t->head.size());
    t->head.insert(t->head.end(), data, data + take);
    if (!mayBeImage(t->head)) t->bodyRefused = true;
  }
  if (t->bodyBytes > t->maxBodyBytes) t->bodyRefused = true;
  if (t->bodyRefused) return 0;  // anything but `length` ends the transfer
  // Nothing may be thrown through libcurl; the error waits for the transfer's end.
  t->spoolError = writeAllOrError(t->spool.get(), std::string_view(data, length));
  return t->spoolError == 0 ? length : 0;
}

// The size of the image kept in `fd`, read back in pieces; nothing when it is not a valid image.
std::optional<ImageSize> measureSpooled(int fd, const std::string& address) {
  ImageMeasurer measurer;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::uint64_t offset = 0;;) {
    std::size_t n = preadAll(fd, buffer.data(), buffer.size(), offset, address);
    if (n == 0) break;
    offset += n;
    if (!measurer.feed(Bytes(buffer.data(), n))) return std::nullopt;
  }
  return measurer.finish();
}

// Owns the multi handle and every transfer; whatever is still running when
// it goes away is cancelled.
struct Session {
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;

  ~Session() {
    for (auto& t : transfers) end(*t);
    if (multi) curl_multi_cleanup(multi);
  }

  void end(Transfer& t) {
    if (t.easy) {
      if (t.added) curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
    }
    if (t.url) curl_url_cleanup(t.url);
    t.easy = nullptr;
    t.url = nullptr;
    t.added = false;
  }
};

void setOption(Transfer& t, CURLcode rc) {
  if (rc != CURLE_OK) throw NetworkError(downloadFailed(*t.address, curl_easy_strerror(rc), nullptr));
}

void start(Session& session, Transfer& t, const ScreenshotLimits& limits) {
  // The address must be absolute: libcurl would otherwise guess "http://" for a relative reference.
  t.url = curl_url();
  if (!t.url) throw NetworkError(downloadFailed(*t.address, "out of memory", nullptr));
  CURLUcode urc = curl_url_set(t.url, CURLUPART_URL, t.address->c_str(), 0);
  if (urc != CURLUE_OK) throw NetworkError(downloadFailed(*t.address, curl_url_strerror(urc), nullptr));

  t.spool = FileDescriptor(openUnnamedTemporaryFile());
  t.easy = curl_easy_init();
  if (!t.easy) throw NetworkError(downloadFailed(*t.address, "out of memory", nullptr));
  static const std::string userAgent = std::string("feedsmith/") + settings::kVersion;
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.errorText));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_CURLU, t.url));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, kProtocols));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_MAXREDIRS, kMaxRedirects));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_ACCEPT_ENCODING, ""));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_USERAGENT, userAgent.c_str()));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, onBody));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t));
  setOption(t, curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t));

  CURLMcode mrc = curl_multi_add_handle(session.multi, t.easy);
  if (mrc != CURLM_OK) throw NetworkError(downloadFailed(*t.address, curl_multi_strerror(mrc), nullptr));
  t.added = true;
}

// The record of a finished transfer, or the error it ended with.
Screenshot outcome(Transfer& t, CURLcode result) {
  // A declared length above the cap is refused by libcurl before the body comes.
  if (t.bodyRefused || result == CURLE_FILESIZE_EXCEEDED) throw NetworkError(invalidImage(*t.address));
  if (t.spoolError != 0) {
    throw FileError("Could not keep the screenshot downloaded from " + *t.address + ": " +
                    std::strerror(t.spoolError));
  }
  if (result != CURLE_OK) throw NetworkError(downloadFailed(*t.address, curl_easy_strerror(result), t.errorText));
  std::optional<ImageSize> size = measureSpooled(t.spool.get(), *t.address);
  t.spool.close();
  if (!size) throw NetworkError(invalidImage(*t.address));
  return Screenshot{*t.address, double(size->width), double(size->height)};
}

}  // namespace

std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses) {
  return measureScreenshots(addresses, ScreenshotLimits{});
}

std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses, const ScreenshotLimits& limits) {
  if (addresses.empty()) return {};
  initialiseCurlOnce();

  Session session;
  session.multi = curl_multi_init();
  if (!session.multi) throw NetworkError("Unable to start the screenshot downloads.");
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    auto t = std::make_unique<Transfer>();
    t->index = i;
    t->address = &addresses[i];
    t->maxBodyBytes = limits.maxBodyBytes;
    session.transfers.push_back(std::move(t));
  }
  for (auto& t : session.transfers) start(session, *t, limits);

  std::vector<Screenshot> results(addresses.size());
  std::size_t finished = 0;
  while (finished < addresses.size()) {
    int running = 0;
    CURLMcode mrc = curl_multi_perform(session.multi, &running);
    if (mrc != CURLM_OK) throw NetworkError(std::string("Screenshot downloads failed: ") + curl_multi_strerror(mrc));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(session.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURLcode result = message->data.result;
      Transfer* t = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      session.end(*t);  // `message` is invalid from here on
      results[t->index] = outcome(*t, result);
      ++finished;
    }
    if (finished == addresses.size()) break;
    if (running == 0) {
      // Every transfer reports its end, so this does not happen; never spin if it does.
      throw NetworkError("Screenshot downloads ended without a result.");
    }
    mrc = curl_multi_poll(session.multi, nullptr, 0, 1000, nullptr);
    if (mrc != CURLM_OK) throw NetworkError(std::string("Screenshot downloads failed: ") + curl_multi_strerror(mrc));
  }
  return results;
}

}  // namespace feedsmith
