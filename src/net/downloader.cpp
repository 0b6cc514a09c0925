// The downloader's loop; see downloader.h.
//
// One multi handle holds the transfers in flight. Requests wait in a queue and
// are started in order as slots free up, so a long list of addresses never
// holds more than `maxTransfers` connections (and consumer spools) at once, nor
// more than the descriptor limit leaves room for (descriptor_budget.h). Ending a transfer early (a
// failure elsewhere, a refused body) removes it from the multi handle, which
// closes its connection.
#include "net/downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "build_settings.h"
#include "net/address.h"
#include "net/certificate_authorities.h"
#include "net/descriptor_budget.h"
#include "util/errors.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kProtocols = "http,https";
// Where a transfer begun on https may be redirected: a step down to http would
// send the bytes, and whatever the address holds, in the clear.
constexpr const char* kSecureProtocols = "https";
// What a compressed body may be compressed with: the decoders of these keep a
// window of 32 KiB, where zstd's may ask for 128 MiB and brotli's for 16 MiB
// for each transfer, from a body of a few bytes.
constexpr const char* kAcceptedEncodings = "gzip, deflate";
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
  std::optional<std::uint64_t> maxBodyBytes;  // none: no cap
  std::uint64_t received = 0;
  std::optional<std::uint64_t> expected;
  bool stopped = false, tooLarge = false, lengthAsked = false;
  std::optional<std::uint64_t> announcedLength;  // the last response's Content-Length, when it had one
  bool httpsOnly = false;                        // begun on https, so redirected only to https
  std::string location;                          // the last response's Location, when it had one
  bool checkEncoding = false;                    // the body is unpacked: only what was asked for may come
  std::string refusedEncoding;                   // a Content-Encoding not asked for, which ended the transfer
  std::exception_ptr bodyFailure;                // thrown by the consumer inside libcurl's callback, passed on after it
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
  const bool first = !t->lengthAsked;
  if (first) {
    t->lengthAsked = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0)
      t->expected = static_cast<std::uint64_t>(announced);
  }
  if (t->maxBodyBytes && length > *t->maxBodyBytes - t->received) {
    t->tooLarge = true;
    return 0;  // anything but `length` ends the transfer
  }
  t->received += length;
  // An exception must not cross libcurl's C frames: it is kept, the transfer stopped, and it is thrown later.
  try {
    if (first && t->expected) t->request->consumer->announced(*t->expected);
    if (t->request->consumer->body(Bytes(reinterpret_cast<const std::uint8_t*>(data), length))) return length;
  } catch (...) {
    t->bodyFailure = std::current_exception();
  }
  t->stopped = true;
  return 0;
}

// Header names and content codings are ASCII and compared without case.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool acceptedEncoding(std::string_view coding) {
  static constexpr std::array<std::string_view, 4> kAccepted = {"identity", "gzip", "x-gzip", "deflate"};
  return std::ranges::any_of(kAccepted,
                             [coding](std::string_view accepted) { return sameIgnoringCase(coding, accepted); });
}

// The first coding in a Content-Encoding value that was not asked for; empty when there is none.
std::string_view unaskedCoding(std::string_view value) {
  while (!value.empty()) {
    std::size_t comma = value.find(',');
    std::string_view coding = value.substr(0, comma);
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() &&
           (coding.back() == ' ' || coding.back() == '\t' || coding.back() == '\r' || coding.back() == '\n'))
      coding.remove_suffix(1);
    if (!coding.empty() && !acceptedEncoding(coding)) return coding;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return {};
}

// A Content-Length value: digits alone, within 64 bits; nothing otherwise.
std::optional<std::uint64_t> lengthFrom(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (length > (UINT64_MAX - digit) / 10) return std::nullopt;
    length = length * 10 + digit;
  }
  return length;
}

// Each header line of each response, redirects included. The announced
// length is kept for a body refused before it came, which libcurl then does
// not report. libcurl unpacks whatever coding it knows, asked for or not, so
// one that was not asked for ends the transfer here, before a byte of the
// body reaches a decoder.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Live*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  auto named = [&line](std::string_view name) { return sameIgnoringCase(line.substr(0, name.size()), name); };
  if (named("HTTP/")) {
    t->announcedLength.reset();  // a new response: a redirect's length is not the body's
    t->location.clear();
  } else if (named("location:")) {
    std::string_view value = line.substr(std::string_view("location:").size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    constexpr std::size_t kKeptBytes = 2048;  // the server's text, for a message
    t->location = std::string(value.substr(0, kKeptBytes));
  } else if (named("content-length:")) {
    t->announcedLength = lengthFrom(line.substr(std::string_view("content-length:").size()));
  } else if (t->checkEncoding && named("content-encoding:")) {
    std::string_view coding = unaskedCoding(line.substr(std::string_view("content-encoding:").size()));
    if (coding.empty()) return length;
    constexpr std::size_t kShownBytes = 40;  // the server's text, so only a start of it
    t->refusedEncoding = std::string(coding.substr(0, kShownBytes));
    return 0;  // anything but `length` ends the transfer
  }
  return length;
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

bool isPlainHttp(std::string_view address) { return sameIgnoringCase(address.substr(0, 5), "http:"); }

// Why a transfer begun on https ended at a redirect to `location`.
std::string redirectedToHttp(const std::string& location) {
  return "the server redirected it to plain http (" + quotedText(shownAddress(location)) +
         "), where its bytes would travel unencrypted; a download begun on https stays on https";
}

// The variables that named the authorities in use, for a message: "SSL_CERT_FILE ("/etc/corp.pem")".
std::string namedBy(const CertificateAuthorities& authorities) {
  std::string text;
  for (const auto& named : {authorities.file, authorities.folder}) {
    if (!named) continue;
    if (!text.empty()) text += " and ";
    text += std::string(named->variable) + " (" + quotedText(named->path) + ")";
  }
  return text;
}

// libcurl's words for a certificate it could not verify, or a store it could
// not read, say neither which store it used nor how to trust another.
std::string trustFailure(CURLcode result, const char* detail, const CertificateAuthorities& authorities) {
  std::string why = trimmed(detail);
  constexpr std::string_view kPrefix = "SSL certificate problem: ";
  if (std::string_view(why).starts_with(kPrefix)) why.erase(0, kPrefix.size());
  const std::string named = namedBy(authorities);
  std::string text;
  if (result == CURLE_SSL_CACERT_BADFILE) {
    text = named.empty() ? "the system's certificate authorities could not be read"
                         : "the certificate authorities of " + named + " could not be read";
  } else {
    text = "the server's certificate could not be verified";
    text +=
        named.empty() ? " with the system's certificate authorities" : " with the certificate authorities of " + named;
  }
  if (!why.empty()) text += " (" + why + ")";
  if (named.empty() && result != CURLE_SSL_CACERT_BADFILE)
    text += "; SSL_CERT_FILE or SSL_CERT_DIR can name a private one";
  return text;
}

DownloadEnd endOf(Live& t, CURLcode result, const CertificateAuthorities& authorities) {
  DownloadEnd end;
  end.received = t.received;
  end.expected = t.expected;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &end.status);
  long osError = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
  end.limit = t.maxBodyBytes.value_or(0);
  for (const std::string& name : t.request->keptHeaders) {
    curl_header* header = nullptr;
    if (curl_easy_header(t.easy, name.c_str(), 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header)
      end.headers.emplace_back(name, header->value ? header->value : "");
  }
  const char* contentType = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
    end.contentType = contentType;
  if (result == CURLE_OK) end.kind = DownloadEnd::Kind::completed;
  else if (!t.refusedEncoding.empty()) {
    end.kind = DownloadEnd::Kind::failed;
    end.reason = "the server compressed the body as " + quotedText(t.refusedEncoding) +
                 ", which was not asked for (only gzip and deflate are)";
  } else if (t.stopped) end.kind = DownloadEnd::Kind::stopped;
  // A declared length above the cap is refused by libcurl before the body comes.
  else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    end.kind = DownloadEnd::Kind::tooLarge;
    if (!end.expected) end.expected = t.announcedLength;
  } else if (result == CURLE_PARTIAL_FILE) end.kind = DownloadEnd::Kind::truncated;
  else if (result == CURLE_HTTP_RETURNED_ERROR) end.kind = DownloadEnd::Kind::errorStatus;
  else if (result == CURLE_UNSUPPORTED_PROTOCOL && t.httpsOnly && isPlainHttp(t.location)) {
    end.kind = DownloadEnd::Kind::failed;
    end.reason = redirectedToHttp(t.location);
  } else if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) {
    end.kind = DownloadEnd::Kind::failed;
    end.reason = trustFailure(result, t.errorText, authorities);
  } else {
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
  CertificateAuthorities authorities = certificateAuthoritiesFromEnvironment();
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
bool open(CURLM* multi, Live& t, const DownloadSettings& settings, const CertificateAuthorities& authorities) {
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
  check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, t.httpsOnly ? kSecureProtocols : kProtocols), address);
  t.byHand = !t.request->originHeaders.empty();
  for (const std::string& line : t.request->headers) addHeader(t, line);
  if (t.byHand && originOf(address) == originOf(t.request->address))
    for (const std::string& line : t.request->originHeaders) addHeader(t, line);
  if (t.headerList) check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList), address);
  check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.byHand ? 0L : 1L), address);
  check(curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects), address);
  check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L), address);
  check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L), address);
  // In place of the system's store, as curl takes them.
  if (authorities.file) check(curl_easy_setopt(e, CURLOPT_CAINFO, authorities.file->path.c_str()), address);
  if (authorities.folder) check(curl_easy_setopt(e, CURLOPT_CAPATH, authorities.folder->path.c_str()), address);
  check(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds), address);
  check(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L), address);
  check(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, settings.stallSeconds), address);
  // libcurl takes 0 for no cap: a cap of 0 is kept by onBody alone.
  if (t.maxBodyBytes && *t.maxBodyBytes != 0)
    check(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*t.maxBodyBytes)), address);
  if (settings.failOnErrorStatus) check(curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L), address);
  if (settings.acceptCompressed) {
    t.checkEncoding = true;
    check(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, kAcceptedEncodings), address);
  }
  check(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader), address);
  check(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t), address);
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

// Starts one transfer; false when it ended before starting (its consumer has been told).
bool start(CURLM* multi, Live& t, const DownloadSettings& settings, const CertificateAuthorities& authorities) {
  t.address = t.request->address;
  t.httpsOnly = sameIgnoringCase(std::string_view(t.address).substr(0, 6), "https:");
  t.request->consumer->begin();
  if (std::optional<std::uint64_t> own = t.request->consumer->maxBodyBytes();
      own && (!t.maxBodyBytes || *own < *t.maxBodyBytes))
    t.maxBodyBytes = own;
  return open(multi, t, settings, authorities);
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

  // Measured once a run: the consumers' spool files come and go with the transfers this allows.
  const std::size_t maxTransfers = transfersWithin(settings_.maxTransfers, freeDescriptors());
  std::size_t next = 0, ended = 0, inFlight = 0;
  std::uint64_t receivedByEnded = 0;
  std::uint64_t expectedTotal = 0;  // of the transfers that announced a length
  std::size_t announced = 0;

  while (ended < requests.size()) {
    if (hooks.betweenRounds) hooks.betweenRounds();
    while (inFlight < maxTransfers && next < requests.size() && (!hooks.mayStartMore || hooks.mayStartMore())) {
      auto t = std::make_unique<Live>();
      t->request = &requests[next++];
      if (settings_.maxBodyBytes != 0) t->maxBodyBytes = settings_.maxBodyBytes;
      Live& live = *t;
      s.live.push_back(std::move(t));
      if (start(s.multi, live, settings_, s.authorities)) {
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
      const bool downToHttp = !target.empty() && t->httpsOnly && isPlainHttp(target);
      if (!target.empty() && !downToHttp && t->hops < kMaxRedirects) {
        // The next hop, with the origin's headers only if it is on that origin again.
        s.release(*t);  // `message` is invalid from here on
        ++t->hops;
        t->address = std::move(target);
        t->received = 0;
        t->expected.reset();
        t->lengthAsked = false;
        if (open(s.multi, *t, settings_, s.authorities)) continue;
        s.release(*t);
        --inFlight;
        ++ended;
        std::erase_if(s.live, [t](const std::unique_ptr<Live>& p) { return p.get() == t; });
        continue;
      }
      DownloadEnd end = endOf(*t, result, s.authorities);
      if (downToHttp) {
        end.kind = DownloadEnd::Kind::failed;
        end.reason = redirectedToHttp(target);
      } else if (!target.empty()) {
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
