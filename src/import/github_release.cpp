// Reading a GitHub release and fetching its packages; see github_release.h.
//
// The API's answers are outside input: each is capped in size, parsed with a
// bound on nesting, and read member by member with its type checked, so a
// damaged or hostile answer is a clear failure and never a crash. Only
// addresses of the web are taken from it.
#include "import/github_release.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "import/remote_package.h"
#include "net/address.h"
#include "net/downloader.h"
#include "net/http_status.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"
#include "util/percent_encoding.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

// Not a source: the library's own tree, insertion-ordered.
using Json = nlohmann::ordered_json;

// Has no final "/", as fromEnvironment also leaves an address it is given: the API paths appended
// to it begin with one.
constexpr const char* kDefaultApi = "https://api.github.com";
constexpr const char* kApiVersionHeader = "X-GitHub-Api-Version: 2022-11-28";
// This name and the next go into the request's kept headers in fetchAnswer and are looked up in
// the ending by the same constants, so the two uses cannot drift apart.
constexpr const char* kRateLimitHeader = "x-ratelimit-remaining";
constexpr const char* kRateResetHeader = "x-ratelimit-reset";
// Deeper than any answer of the API nests, shallow enough for any stack.
constexpr int kMaxAnswerDepth = 32;

bool isNamePart(std::string_view part) {
  // all_of is true for an empty range, and dots are allowed characters, so the empty part, "." and
  // ".." each need refusing here.
  if (part.empty() || part == "." || part == "..") return false;
  return std::ranges::all_of(part, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Changes ASCII letters alone, whatever the locale, and leaves the bytes of UTF-8 sequences as
// they are: "App.IPA" becomes "app.ipa".
std::string lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "owner/repo" or "the release v1 of owner/repo", as messages name what was asked for.
std::string whatWasAsked(const ReleaseName& name, bool prerelease) {
  // A tag decides the wording whatever `prerelease` says. Each form begins with "the ", which
  // fetchAnswer relies on: its 404 message cuts those four characters off with substr(4).
  if (name.tag) return "the release " + quotedText(*name.tag) + " of " + name.repositoryName();
  return std::string(prerelease ? "the newest release" : "the latest release") + " of " + name.repositoryName();
}

// Gathers the pieces of one answer and keeps how the transfer ended. The request holds a plain
// pointer to it, so it has to outlive the run; both members are read after that.
class AnswerBody : public DownloadConsumer {
 public:
  bool body(Bytes piece) override {
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  }
  void end(const DownloadEnd& how) override { ending = how; }

  std::string text;
  DownloadEnd ending;
};

std::vector<std::string> apiHeaders(const char* accept) {
  return {std::string("Accept: ") + accept, kApiVersionHeader};
}

// Kept apart from apiHeaders because the result goes into originHeaders, which bind the token to
// the API's origin. Without a token the list is empty and the request is anonymous.
std::vector<std::string> tokenHeaders(const GitHubAccess& access) {
  if (!access.token) return {};
  return {"Authorization: Bearer " + *access.token};
}

// When the rate limit will be reset, as a sentence; empty when the header does not say.
std::string resetTime(const DownloadEnd& end) {
  const std::string* reset = end.header(kRateResetHeader);
  // Digits alone and at most 12 of them keep stoll from throwing: the largest value, 999999999999,
  // fits in 64 bits, while a sign, a space or a longer number gives no sentence at all.
  if (!reset || reset->empty() || reset->size() > 12 || reset->find_first_not_of("0123456789") != std::string::npos)
    return "";
  const std::time_t when = static_cast<std::time_t>(std::stoll(*reset));
  std::tm parts{};
  if (gmtime_r(&when, &parts) == nullptr) return "";
  char text[32];
  // Written in UTC, as the final Z says: 1700000000 becomes 2023-11-14T22:13:20Z. strftime returns
  // 0 when the text does not fit, and then the buffer must not be read.
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return "";
  return std::string(" It is reset at ") + text + ".";
}

// Fetches `path` of the API and gives its answer when the status is 200; every other ending is thrown, worded.
std::string fetchAnswer(const GitHubAccess& access, const std::string& path, const std::string& asked) {
  AnswerBody answer;
  DownloadRequest request{access.apiBase + path, &answer};
  request.headers = apiHeaders("application/vnd.github+json");
  // Not added to `headers`: a redirect may lead to another origin, where the token must not go.
  request.originHeaders = tokenHeaders(access);
  request.keptHeaders = {kRateLimitHeader, kRateResetHeader};
  Downloader(apiDownloads()).run({request});
  const DownloadEnd& end = answer.ending;
  const std::string where = "GitHub's API at " + shownAddress(access.apiBase);
  // The order of the checks matters. A transfer that did not complete is reported first, since its
  // status says nothing dependable about the answer; the particular statuses come next, and the
  // general message for anything but 200 last.
  if (end.kind != DownloadEnd::Kind::completed)
    throw NetworkError("Unable to read " + asked + " from " + where + ": " + describe(end) + ".");
  const std::string* remaining = end.header(kRateLimitHeader);
  // A 403 can also be a plain refusal, so the status alone does not prove the limit is reached.
  // Without a remaining count of exactly "0" it falls through to the general message below.
  if ((end.status == 403 || end.status == 429) && remaining && *remaining == "0") {
    throw NetworkError(where + " refused to answer for " + asked + ": its rate limit is reached." + resetTime(end) +
                       (access.token ? " The limit of the token in GITHUB_TOKEN is used up."
                                     : " Set GITHUB_TOKEN to a token for a higher limit."));
  }
  // GitHub answers 404 for a private repository the caller may not read, just as for a missing
  // one, so the message has to name both causes. "the release ..." loses its first four characters
  // to read "found no release ...".
  if (end.status == 404) {
    throw NetworkError("GitHub found no " + asked.substr(4) + ": the repository or the release does not exist" +
                       (access.token ? ", or the token in GITHUB_TOKEN cannot read it."
                                     : ", or the repository is private and GITHUB_TOKEN is not set."));
  }
  if (end.status == 401)
    throw NetworkError(where + " refused the token in GITHUB_TOKEN (" + describeHttpStatus(end.status) + ").");
  if (end.status != 200)
    throw NetworkError("Unable to read " + asked + " from " + where + ": the server answered " +
                       describeHttpStatus(end.status) + ".");
  // The text is a member, not a local variable of its own, so without the move the whole answer
  // would be copied.
  return std::move(answer.text);
}

Json parseAnswer(const std::string& text, const std::string& asked) {
  try {
    // The callback runs while the text is being parsed, so too deep an answer is given up on the
    // way and not after its whole tree is built. Returning true keeps each value.
    return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxAnswerDepth) throw FormatError("it nests deeper than " + std::to_string(kMaxAnswerDepth));
      return true;
    });
  } catch (const Json::exception& error) {
    // The parser's message can quote pieces of the answer, which is why it goes through
    // visibleText before it is shown.
    throw NetworkError("GitHub's answer for " + asked + " is not valid JSON: " + visibleText(error.what()) + ".");
  } catch (const FormatError& error) {
    throw NetworkError("GitHub's answer for " + asked + " is not a release: " + error.what() + ".");
  }
}

// A string member, "" when it is null or absent; another type is damage.
std::string text(const Json& object, const char* member, const std::string& asked) {
  const auto found = object.find(member);
  if (found == object.end() || found->is_null()) return "";
  // Checked before get, which would otherwise throw the library's own type error outside
  // parseAnswer, where it is turned into a NetworkError.
  if (!found->is_string())
    throw NetworkError("GitHub's answer for " + asked + " is not a release: \"" + member + "\" is not a string.");
  return found->get<std::string>();
}

// More lenient than text(): a member that is absent, null or of another type counts as false and
// raises no error.
bool flag(const Json& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

Release readRelease(const Json& object, const std::string& asked) {
  // Needed before the members are read: find on a value that is not an object gives end(), so a
  // list or a number would otherwise pass as a release with every field empty.
  if (!object.is_object()) throw NetworkError("GitHub's answer for " + asked + " is not a release object.");
  Release release;
  release.tagName = text(object, "tag_name", asked);
  release.name = text(object, "name", asked);
  release.body = text(object, "body", asked);
  release.publishedAt = text(object, "published_at", asked);
  release.draft = flag(object, "draft");
  release.prerelease = flag(object, "prerelease");
  const auto assets = object.find("assets");
  // Absent or null assets leave the list empty, which is no error here; chosenAssets then reports
  // that there is no .ipa asset.
  if (assets != object.end() && !assets->is_null()) {
    if (!assets->is_array()) throw NetworkError("GitHub's answer for " + asked + " has \"assets\" that is not a list.");
    for (const Json& item : *assets) {
      if (!item.is_object())
        throw NetworkError("GitHub's answer for " + asked + " has an asset that is not an object.");
      ReleaseAsset asset;
      asset.name = text(item, "name", asked);
      asset.contentType = text(item, "content_type", asked);
      asset.url = text(item, "url", asked);
      asset.browserDownloadURL = text(item, "browser_download_url", asked);
      const auto size = item.find("size");
      // A size that is absent, negative or fractional is passed over and stays 0, unlike a string
      // member of the wrong type, which fails the whole answer.
      if (size != item.end() && size->is_number_unsigned()) asset.size = size->get<std::uint64_t>();
      release.assets.push_back(std::move(asset));
    }
  }
  // Release notes are written with Windows line breaks by GitHub's editor; clients show either alike.
  std::string notes;
  // Drops a carriage return only when a line feed follows it directly: "a\r\nb\rc" becomes
  // "a\nb\rc". The bound is tested before the next character is read, so one at the very end is
  // kept.
  for (std::size_t i = 0; i < release.body.size(); ++i)
    if (!(release.body[i] == '\r' && i + 1 < release.body.size() && release.body[i + 1] == '\n'))
      notes += release.body[i];
  release.body = std::move(notes);
  return release;
}

std::string repositoryPath(const ReleaseName& name) {
  // Owner and repository are encoded one by one, so that the slash between them stays a separator.
  return "/repos/" + percentEncodeSegment(name.owner) + "/" + percentEncodeSegment(name.repository);
}

bool isPackageName(const std::string& name) {
  // The length test comes first because size() - 4 would wrap round for a shorter name and substr
  // would throw. It also refuses a bare ".ipa", which has nothing before the extension.
  return name.size() > 4 && lowercase(name.substr(name.size() - 4)) == ".ipa";
}

}  // namespace

std::optional<ReleaseName> readReleaseName(std::string_view text) {
  ReleaseName name;
  // The tag is cut off at the first "@" before the slash is looked for, so it may hold both
  // characters itself: "owner/repo@beta/v1@2" gives the tag "beta/v1@2".
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) {
    if (at + 1 == text.size()) return std::nullopt;
    name.tag = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  name.owner = std::string(text.substr(0, slash));
  name.repository = std::string(text.substr(slash + 1));
  // Also catches a second slash: "a/b/c" is split at the first one, which leaves "b/c" as the
  // repository, and "/" is not an allowed character.
  if (!isNamePart(name.owner) || !isNamePart(name.repository)) return std::nullopt;
  return name;
}

GitHubAccess GitHubAccess::fromEnvironment() {
  GitHubAccess access;
  const char* api = std::getenv("GITHUB_API_URL");
  access.apiBase = api != nullptr && *api != '\0' ? api : kDefaultApi;
  while (access.apiBase.size() > 1 && access.apiBase.back() == '/') access.apiBase.pop_back();
  // Tested here, before any request is made: downloadReleaseAssets later compares this origin with
  // those of the assets to decide where the token goes.
  if (originOf(access.apiBase).empty())
    throw ValidationError("GITHUB_API_URL must be an http or https address; it is " +
                          quotedText(shownAddress(access.apiBase)) + ".");
  const char* token = std::getenv("GITHUB_TOKEN");
  if (token != nullptr && *token != '\0') access.token = std::string(token);
  return access;
}

Release fetchRelease(const ReleaseName& name, bool prerelease, const GitHubAccess& access) {
  const std::string asked = whatWasAsked(name, prerelease);
  // Three endings are possible: "/releases/tags/<tag>" for a tag, "/releases/latest" by default,
  // and "/releases" itself, a list, with `prerelease` and no tag. readReleaseAnswer must be given
  // the same name and flag, as they tell it which shape to expect.
  std::string path = repositoryPath(name) + "/releases";
  if (name.tag) path += "/tags/" + percentEncodeSegment(*name.tag);
  else if (!prerelease) path += "/latest";
  return readReleaseAnswer(fetchAnswer(access, path, asked), name, prerelease);
}

Release readReleaseAnswer(const std::string& answer, const ReleaseName& name, bool prerelease) {
  const std::string asked = whatWasAsked(name, prerelease);
  if (name.tag || !prerelease) return readRelease(parseAnswer(answer, asked), asked);
  const Json list = parseAnswer(answer, asked);
  if (!list.is_array()) throw NetworkError("GitHub's answer for " + asked + " is not a list of releases.");
  // Takes the first entry that is not a draft, in GitHub's order, whether or not it is a
  // prerelease. Entries after it are not read, so damage in them goes unnoticed; an empty list or
  // one of drafts alone ends in the error below.
  for (const Json& item : list) {
    Release release = readRelease(item, asked);
    if (!release.draft) return release;
  }
  throw NetworkError("GitHub lists no published release of " + name.repositoryName() + ".");
}

std::optional<bool> repositoryIsPrivate(const ReleaseName& name, const GitHubAccess& access) {
  // Answered without a request.
  if (!access.token) return std::nullopt;
  const std::string asked = "the repository " + name.repositoryName();
  try {
    const Json repository = parseAnswer(fetchAnswer(access, repositoryPath(name), asked), asked);
    const auto found = repository.is_object() ? repository.find("private") : repository.end();
    if (found != repository.end() && found->is_boolean()) return found->get<bool>();
    logError("GitHub's answer for " + asked + " does not say whether it is private.");
  } catch (const NetworkError& error) {
    // A failed request or a damaged answer is logged and ends as "not known", so this question
    // alone does not stop the caller.
    logError(error.what());
  }
  return std::nullopt;
}

std::vector<ReleaseAsset> chosenAssets(const Release& release, const ReleaseName& name,
                                       const std::optional<std::string>& glob) {
  // Narrowed in two steps so that the errors can differ: a release without packages lists all its
  // assets, a pattern that matches nothing lists the packages it was tried on.
  std::vector<ReleaseAsset> packages, chosen;
  for (const ReleaseAsset& asset : release.assets)
    if (isPackageName(asset.name)) packages.push_back(asset);
  const std::string shown = "The release " + quotedText(release.tagName) + " of " + name.repositoryName();
  if (packages.empty()) {
    std::string names;
    for (const ReleaseAsset& asset : release.assets) names += (names.empty() ? "" : ", ") + quotedText(asset.name);
    throw ValidationError(shown + " has no .ipa asset" + (names.empty() ? "." : "; its assets are " + names + "."));
  }
  // With no flags, fnmatch is case-sensitive although the extension test is not: "*.ipa" passes
  // over "App.IPA", which still counts as a package.
  for (const ReleaseAsset& asset : packages)
    if (!glob || ::fnmatch(glob->c_str(), asset.name.c_str(), 0) == 0) chosen.push_back(asset);
  // Without a glob every package is chosen, and there is at least one by now, so an empty result
  // means a glob was given and *glob can be read.
  if (chosen.empty()) {
    std::string names;
    for (const ReleaseAsset& asset : packages) names += (names.empty() ? "" : ", ") + quotedText(asset.name);
    throw ValidationError("No .ipa asset of " + shown.substr(4) + " matches --asset " + quotedText(*glob) +
                          "; its .ipa assets are " + names + ".");
  }
  // Looks at the chosen assets alone, so a bad address on an unwanted one does no harm. The public
  // address is required even when the download will use the API's, because it is the one
  // published.
  for (const ReleaseAsset& asset : chosen) {
    if (!isWebAddressWithHost(asset.browserDownloadURL))
      throw NetworkError("GitHub's answer for " + shown.substr(4) + " gives the asset " + quotedText(asset.name) +
                         " no web address to download it from.");
  }
  return chosen;
}

std::vector<PackageLocation> downloadReleaseAssets(const std::vector<ReleaseAsset>& assets, const GitHubAccess& access,
                                                   const TemporaryDirectory& folder) {
  std::vector<PackageTransfer> transfers;
  const std::string apiOrigin = originOf(access.apiBase);
  for (const ReleaseAsset& asset : assets) {
    PackageTransfer transfer;
    transfer.savedName = asset.name;
    // Every byte: the import reads these as files of its own, hashing them again, and knows nothing of holes.
    transfer.spool = Spool::whole;
    // The API's address, with the token, redirects to storage for any repository the token may read. The token
    // goes only where the API is: an asset address elsewhere is taken as a public one.
    if (access.token && !asset.url.empty() && originOf(asset.url) == apiOrigin) {
      // The Accept value matters: for this address GitHub sends the file itself when asked for an
      // octet stream, and a JSON description of the asset otherwise.
      transfer.address = asset.url;
      transfer.headers = apiHeaders("application/octet-stream");
      transfer.originHeaders = tokenHeaders(access);
    } else {
      transfer.address = asset.browserDownloadURL;
    }
    transfers.push_back(std::move(transfer));
  }
  const std::vector<Outcome<DownloadedPackage>> outcomes = downloadPackages(transfers, folder.path());
  std::vector<PackageLocation> packages;
  // Transfers are built in the order of `assets`, and outcomes are matched to them by position, so
  // nothing may be skipped or reordered in between. The failure thrown is the first in that order,
  // not the earliest in time.
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].ok()) throw NetworkError(outcomes[i].failure());
    PackageLocation location(outcomes[i].value().path);
    location.publishedAddress = assets[i].browserDownloadURL;
    // Taken from the download and not from the asset's own record. importApp passes it on, so that
    // a file that cannot be unpacked can be explained by what the server said it sent.
    location.contentType = outcomes[i].value().contentType;
    packages.push_back(std::move(location));
  }
  return packages;
}

}  // namespace feedsmith
