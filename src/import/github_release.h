// Packages from a GitHub release: the release read through GitHub's REST API,
// its .ipa assets chosen and downloaded, each with the address clients will
// download it from.
//
// The API is `GITHUB_API_URL` when set (CI runners and GitHub Enterprise set
// it), else https://api.github.com. `GITHUB_TOKEN`, when set, is sent as a
// bearer token to the API's origin only (its scheme, host and port): never to
// a storage host a download is redirected to, and never shown, logged or
// written. Every transfer, the API's JSON included, goes through the one
// downloader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/package_location.h"
#include "util/temp_dir.h"

namespace feedsmith {

// "owner/repo" or "owner/repo@tag", as --github-release takes it.
struct ReleaseName {
  std::string owner, repository;
  std::optional<std::string> tag;  // none: the latest release

  std::string repositoryName() const { return owner + "/" + repository; }
};

// None when `text` is not of that form: owner and repository of letters,
// digits, '-', '_' and '.' (but not "." or ".."), a tag, when given, not empty.
std::optional<ReleaseName> readReleaseName(std::string_view text);

struct ReleaseAsset {
  std::string name;
  std::uint64_t size = 0;
  std::string contentType;
  std::string url;                 // the API's address of the asset
  std::string browserDownloadURL;  // the public address, which redirects to a storage host
};

struct Release {
  std::string tagName, name, body, publishedAt;
  bool draft = false, prerelease = false;
  std::vector<ReleaseAsset> assets;
};

// Where the API is and what it is told.
struct GitHubAccess {
  std::string apiBase;               // without a final "/"
  std::optional<std::string> token;  // a secret

  // From GITHUB_API_URL and GITHUB_TOKEN (empty values count as unset).
  static GitHubAccess fromEnvironment();
};

// Reads a release: by tag, else the latest that is neither a draft nor a
// prerelease, or with `prerelease` the newest that is not a draft. Throws
// NetworkError naming the repository (and tag) when it is not found (404),
// when the rate limit is reached (403 or 429 with x-ratelimit-remaining: 0,
// naming GITHUB_TOKEN), for another error status, a failed transfer or an
// answer that is not such a release; ValidationError for a bad GITHUB_API_URL.
Release fetchRelease(const ReleaseName& name, bool prerelease, const GitHubAccess& access);

// The release in the API's answer to what fetchRelease asks for `name`: one
// release, or with `prerelease` (and no tag) the list it picks from. Throws
// NetworkError, as fetchRelease does, for an answer that is not that.
Release readReleaseAnswer(const std::string& answer, const ReleaseName& name, bool prerelease);

// Whether the repository is private, asked of the API; none when there is no
// token (without one a private repository's release is not found at all) or
// the API does not say (logged).
std::optional<bool> repositoryIsPrivate(const ReleaseName& name, const GitHubAccess& access);

// The .ipa assets of the release (".ipa" in any case), those matching `glob`
// (fnmatch) when given, in the release's order. Throws ValidationError when none is left.
std::vector<ReleaseAsset> chosenAssets(const Release& release, const ReleaseName& name,
                                       const std::optional<std::string>& glob);

// The chosen assets downloaded together into `folder` (under one progress
// line), each saved under its own name, so that a package's file name is the
// asset's. With a token, an asset comes from the API's asset address (which
// serves private repositories too, where the public address answers 404),
// the token going to the API's origin only; without one, from its public
// address. Each location's published address is the asset's
// browser_download_url. Throws the first failure once every transfer has ended.
std::vector<PackageLocation> downloadReleaseAssets(const std::vector<ReleaseAsset>& assets, const GitHubAccess& access,
                                                   const TemporaryDirectory& folder);

}  // namespace feedsmith
