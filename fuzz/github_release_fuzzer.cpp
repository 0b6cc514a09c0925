// Fuzz target: GitHub's answer for a release, as a hostile API server may send it.
//
// The first byte says what was asked (bit 0: the newest release, from the list
// of releases; bit 1: a release by tag), the rest is the answer. The reader may
// refuse only with a NetworkError. What it gives is written into a source (the
// texts must be valid UTF-8), a prerelease pick is never a draft, and the
// assets chosen from it are .ipa files with a web address each, whose names
// make one safe file name in the download folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "import/github_release.h"
#include "import/remote_package.h"
#include "net/address.h"
#include "util/errors.h"
#include "util/percent_encoding.h"

namespace {

bool endsWithIpa(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string end(name.substr(name.size() - 4));
  for (char& c : end)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return end == ".ipa";
}

void checkTexts(const feedsmith::Release& release) {
  using feedsmith::fuzz::isValidUtf8;
  for (const std::string* text : {&release.tagName, &release.name, &release.body, &release.publishedAt})
    FUZZ_CHECK(isValidUtf8(*text), "a release's text is not UTF-8");
  for (const feedsmith::ReleaseAsset& asset : release.assets)
    for (const std::string* text : {&asset.name, &asset.contentType, &asset.url, &asset.browserDownloadURL})
      FUZZ_CHECK(isValidUtf8(*text), "an asset's text is not UTF-8");
}

void checkChosen(const feedsmith::Release& release, const feedsmith::ReleaseName& name,
                 const std::optional<std::string>& glob) {
  std::vector<feedsmith::ReleaseAsset> chosen;
  try {
    chosen = feedsmith::chosenAssets(release, name, glob);
  } catch (const feedsmith::ValidationError&) {
    return;
  } catch (const feedsmith::NetworkError&) {
    return;
  }
  FUZZ_CHECK(!chosen.empty(), "no asset chosen, and no refusal");
  for (const feedsmith::ReleaseAsset& asset : chosen) {
    FUZZ_CHECK(endsWithIpa(asset.name), "a chosen asset is not an .ipa");
    FUZZ_CHECK(feedsmith::isWebAddressWithHost(asset.browserDownloadURL), "a chosen asset has no web address");
    const std::string saved =
        feedsmith::downloadedPackageName("https://storage.example/" + feedsmith::percentEncodeSegment(asset.name));
    FUZZ_CHECK(!saved.empty() && saved != "." && saved != ".." && saved.find('/') == std::string::npos,
               "an asset's name is no single file name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool prerelease = (data[0] & 1) != 0;
  feedsmith::ReleaseName name{"me", "notes", std::nullopt};
  if ((data[0] & 2) != 0) name.tag = "v1";
  const std::string answer(feedsmith::fuzz::asText(data + 1, size - 1));

  feedsmith::Release release;
  try {
    release = feedsmith::readReleaseAnswer(answer, name, prerelease);
  } catch (const feedsmith::NetworkError&) {
    return 0;
  }
  checkTexts(release);
  FUZZ_CHECK(name.tag || !prerelease || !release.draft, "the newest release picked is a draft");
  checkChosen(release, name, std::nullopt);
  checkChosen(release, name, std::string("*Notes*"));
  return 0;
}
