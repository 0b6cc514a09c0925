// The downloader's loop; see downloader.h.
//
// One multi handle holds the transfers in flight. Requests wait in a queue and
// are started in order as slots free up, so a long list of addresses never
// holds more than `maxTransfers` connections (and consumer spools) at once: a
// normal descriptor limit is then no obstacle. Ending a transfer early (a
// failure elsewhere, a refused body) removes it from the multi handle, which
// closes its connection.
#include "net/downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <utility>

#include "build_settings.h"
#include "net/address.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kProtocols = "http,https";
// The longest the loop sleeps without looking at its hooks.
constexpr int kPollMilliseconds = 100;

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw NetworkError("Unable to initialise libcurl.");
  });
}

struct Live {
  const DownloadRequest* request = nullptr;
  std::string address;  // of this hop: the request's, or where a redirect the downloader follows led
  long hops = 0;        // redirects followed by hand
  bool byHand = false;  // redirects are followed here, not by libcurl (the request has origin headers)
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headerList = nullptr;
  std::uint64_t maxBodyBytes = 0;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> expected;
  bool stopped = false, tooLarge = false, lengthAsked = false;
  std::exception_ptr bodyFailure;  // thrown by the consumer inside libcurl's callback, passed on after it
  char errorText[CURL_ERROR_SIZE] = {};
};

bool isRedirect(long status) { return status >= 300 && status < 400; }

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Live*>(user);
  const size_t length = size * count;
  if (t->byHand) {
    // The body of a redirect that is followed next is nobody's.
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (isRedirect(status)) return length;
  }
  if (!t->lengthAsked) {
    t->lengthAsked = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0)
      t->expected = static_cast<std::uint64_t>(announced);
  }
  if (t->maxBodyBytes != 0 && t->received + length > t->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // anything but `length` ends the transfer
  }
  t->received += length;
  // An exception must not cross libcurl's C frames: it is kept, the transfer stopped, and it is thrown later.
  try {
    if (t->request->consumer->body(Bytes(reinterpret_cast<const std::uint8_t*>(data), length))) return length;
  } catch (...) {
    t->bodyFailure = std::current_exception();
  }
  t->stopped = true;
  return 0;
}

std::string trimmed(const char* text) {
  std::string out = text ? text : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// libcurl's description, with the detail of its error buffer when that says more.
std::string describe(CURLcode code, const char* detail) {
  std::string reason = curl_easy_strerror(code);
  std::string extra = trimmed(detail);
  if (!extra.empty() && extra != reason) reason += " (" + extra + ")";
  return reason;
}

// libcurl does not always keep the errno of a socket it could not open, so
// when it does not, a spare descriptor is asked for: failing to get one now
// means the limit was what stopped the transfer.
bool outOfDescriptors(long osError) {
  if (osError == EMFILE || osError == ENFILE) return true;
  if (osError != 0) return false;
  int probe = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    ::close(probe);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

DownloadEnd endOf(Live& t, CURLcode result) {
  DownloadEnd end;
  end.received = t.received;
  end.expected = t.expected;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &end.status);
  long osError = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
  end.limit = t.maxBodyBytes;
  for (const std::string& name : t.request->keptHeaders) {
    curl_header* header = nullptr;
    if (curl_easy_header(t.easy, name.c_str(), 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header)
      end.headers.emplace_back(name, header->value ? header->value : "");
  }
  const char* contentType = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
    end.contentType = contentType;
  if (result == CURLE_OK) end.kind = DownloadEnd::Kind::completed;
  else if (t.stopped) end.kind = DownloadEnd::Kind::stopped;
  // A declared length above the cap is refused by libcurl before the body comes.
  else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) end.kind = DownloadEnd::Kind::tooLarge;
  else if (result == CURLE_PARTIAL_FILE) end.kind = DownloadEnd::Kind::truncated;
  else if (result == CURLE_HTTP_RETURNED_ERROR) end.kind = DownloadEnd::Kind::errorStatus;
  else {
    end.kind = DownloadEnd::Kind::failed;
    // libcurl calls a socket it could not open "Couldn't connect"; the reason is the descriptor limit.
    end.reason = outOfDescriptors(osError) ? "too many open files" : describe(result, t.errorText);
  }
  return end;
}

void check(CURLcode rc, const std::string& address) {
  if (rc != CURLE_OK)
    throw NetworkError("Unable to set up the download of " + shownAddress(address) + ": " + curl_easy_strerror(rc));
}

}  // namespace

struct Downloader::State {
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Live>> live;

  ~State() {
    for (auto& t : live) release(*t);
    if (multi) curl_multi_cleanup(multi);
  }
  void release(Live& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
    }
    if (t.url) curl_url_cleanup(t.url);
    if (t.headerList) curl_slist_free_all(t.headerList);
    t.easy = nullptr;
    t.url = nullptr;
    t.headerList = nullptr;
  }
  void releaseAll() {
    for (auto& t : live) release(*t);
    live.clear();
  }
};

Downloader::Downloader(DownloadSettings settings) : settings_(settings), state_(std::make_unique<State>()) {
  initialiseCurlOnce();
  state_->multi = curl_multi_init();
  if (!state_->multi) throw NetworkError("Unable to start the downloads: out of memory.");
}

Downloader::~Downloader() = default;

void Downloader::wake() { curl_multi_wakeup(state_->multi); }

namespace {

void addHeader(Live& t, const std::string& line) {
  curl_slist* grown = curl_slist_append(t.headerList, line.c_str());
  if (!grown) throw NetworkError("Unable to set up the download of " + shownAddress(t.address) + ": out of memory.");
  t.headerList = grown;
}

// Starts the transfer of one hop (the request's address or where a redirect
// led); false when it ended before starting (its consumer has been told).
bool open(CURLM* multi, Live& t, const DownloadSettings& settings) {
  const std::string& address = t.address;
  // The address must be absolute: libcurl would otherwise guess "http://" for a relative reference.
  t.url = curl_url();
  if (!t.url) throw NetworkError("Unable to set up the download of " + shownAddress(address) + ": out of memory.");
  CURLUcode urc = curl_url_set(t.url, CURLUPART_URL, address.c_str(), 0);
  if (urc != CURLUE_OK) {
    DownloadEnd end;
    end.reason = curl_url_strerror(urc);
    t.request->consumer->end(end);
    return false;
  }
  t.easy = curl_easy_init();
  if (!t.easy) throw NetworkError("Unable to set up the download of " + shownAddress(address) + ": out of memory.");
  static const std::string userAgent = std::string("feedsmith/") + settings::kVersion;
  CURL* e = t.easy;
  check(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText), address);
  check(curl_easy_setopt(e, CURLOPT_CURLU, t.url), address);
  check(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, kProtocols), address);
  check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols), address);
  t.byHand = !t.request->originHeaders.empty();
  for (const std::string& line : t.request->headers) addHeader(t, line);
  if (t.byHand && originOf(address) == originOf(t.request->address))
    for (const std::string& line : t.request->originHeaders) addHeader(t, line);
  if (t.headerList) check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList), address);
  check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.byHand ? 0L : 1L), address);
  check(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects), address);
  check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L), address);
  check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L), address);
  check(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds), address);
  check(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L), address);
  check(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, settings.stallSeconds), address);
  if (settings.maxBodyBytes != 0)
    check(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes)), address);
  if (settings.failOnErrorStatus) check(curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L), address);
  if (settings.acceptCompressed) check(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""), address);
  check(curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str()), address);
  check(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L), address);
  // Large buffers mean fewer calls into the consumer on fast links.
  check(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024), address);
  check(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody), address);
  check(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t), address);
  check(curl_easy_setopt(e, CURLOPT_PRIVATE, &t), address);
  CURLMcode mrc = curl_multi_add_handle(multi, e);
  if (mrc != CURLM_OK)
    throw NetworkError("Unable to start the download of " + shownAddress(address) + ": " + curl_multi_strerror(mrc));
  return true;
}

bool start(CURLM* multi, Live& t, const DownloadSettings& settings) {
  t.address = t.request->address;
  t.request->consumer->begin();
  return open(multi, t, settings);
}

// Where a redirect that the downloader follows itself leads; empty when the hop is not one to follow.
std::string redirectTarget(Live& t, CURLcode result, long status) {
  if (!t.byHand || result != CURLE_OK || !isRedirect(status)) return "";
  char* target = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == nullptr) return "";
  return target;
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): over 80 lines; to be split
void Downloader::run(const std::vector<DownloadRequest>& requests, const DownloadHooks& hooks) {
  State& s = *state_;
  struct Cleanup {
    State& s;
    ~Cleanup() { s.releaseAll(); }
  } cleanup{s};

  std::size_t next = 0, ended = 0, inFlight = 0;
  std::uint64_t receivedByEnded = 0;
  std::uint64_t expectedTotal = 0;  // of the transfers that announced a length
  std::size_t announced = 0;

  while (ended < requests.size()) {
    if (hooks.betweenRounds) hooks.betweenRounds();
    while (inFlight < settings_.maxTransfers && next < requests.size() &&
           (!hooks.mayStartMore || hooks.mayStartMore())) {
      auto t = std::make_unique<Live>();
      t->request = &requests[next++];
      t->maxBodyBytes = settings_.maxBodyBytes;
      Live& live = *t;
      s.live.push_back(std::move(t));
      if (start(s.multi, live, settings_)) {
        ++inFlight;
      } else {
        s.release(live);
        ++ended;
      }
    }

    int running = 0;
    CURLMcode mrc = curl_multi_perform(s.multi, &running);
    if (mrc != CURLM_OK) throw NetworkError(std::string("The downloads failed: ") + curl_multi_strerror(mrc));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURLcode result = message->data.result;
      Live* t = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      std::string target = redirectTarget(*t, result, status);
      if (!target.empty() && t->hops < kMaxRedirects) {
        // The next hop, with the origin's headers only if it is on that origin again.
        s.release(*t);  // `message` is invalid from here on
        ++t->hops;
        t->address = std::move(target);
        t->received = 0;
        t->expected.reset();
        t->lengthAsked = false;
        if (open(s.multi, *t, settings_)) continue;
        s.release(*t);
        --inFlight;
        ++ended;
        std::erase_if(s.live, [t](const std::unique_ptr<Live>& p) { return p.get() == t; });
        continue;
      }
      DownloadEnd end = endOf(*t, result);
      if (!target.empty()) {
        end.kind = DownloadEnd::Kind::failed;
        end.reason = curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS);
      }
      s.release(*t);  // `message` is invalid from here on
      --inFlight;
      ++ended;
      receivedByEnded += t->received;
      if (t->expected) {
        expectedTotal += *t->expected;
        ++announced;
      }
      DownloadConsumer* consumer = t->request->consumer;
      std::exception_ptr bodyFailure = t->bodyFailure;
      std::erase_if(s.live, [t](const std::unique_ptr<Live>& p) { return p.get() == t; });
      if (bodyFailure) std::rethrow_exception(bodyFailure);
      consumer->end(end);
    }
    if (ended == requests.size()) break;

    if (hooks.progress) {
      ProgressState state;
      state.done = receivedByEnded;
      std::uint64_t expected = expectedTotal;
      std::size_t known = announced;
      for (auto& t : s.live) {
        state.done += t->received;
        if (t->expected) {
          expected += *t->expected;
          ++known;
        }
      }
      if (known == requests.size()) state.total = expected;
      state.itemsDone = ended;
      state.items = requests.size();
      hooks.progress->update(state);
    }
    mrc = curl_multi_poll(s.multi, nullptr, 0, kPollMilliseconds, nullptr);
    if (mrc != CURLM_OK) throw NetworkError(std::string("The downloads failed: ") + curl_multi_strerror(mrc));
  }
}

void downloadShowingProgress(const DownloadSettings& settings, const std::vector<DownloadRequest>& requests,
                             const ProgressLabel& label, std::chrono::milliseconds delay) {
  Downloader downloader(settings);
  ProgressLine progress(label, delay, STDERR_FILENO);
  DownloadHooks hooks;
  hooks.progress = &progress;
  downloader.run(requests, hooks);
  progress.finish();
}

}  // namespace feedsmith
