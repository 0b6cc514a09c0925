// What a source points to; see hosted_checks.h.
//
// Packages are taken a few at a time: downloaded together into one temporary
// folder, read and compared one after another, and removed before the next
// few, so a source of many large packages never needs the disk for all of
// them. Images are all fetched together on the downloader, each measured as
// it arrives; a failure of one says nothing about the others, so each becomes
// a finding of its own.
#include "verify/hosted_checks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "import/remote_package.h"
#include "media/image_size.h"
#include "net/address.h"
#include "net/http_status.h"
#include "source/document.h"
#include "source/listing.h"
#include "source/number_text.h"
#include "source/placeholder_texts.h"
#include "util/json/value.h"
#include "util/temp_dir.h"
#include "verify/checks.h"
#include "verify/package_checks.h"

namespace feedsmith {
namespace {

// Copies the text out of the document so that a finding owns its identifier; an app without a
// textual one gives nullopt.
std::optional<std::string> identifierOf(const json::Value& app) {
  const std::optional<std::string_view> id = textMember(app, "bundleIdentifier");
  return id ? std::optional<std::string>(*id) : std::nullopt;
}

// ---- packages ----

struct PackageToCheck {
  // The app and version are kept as indices, not references, because they serve twice: to reach
  // the entries again after the download and to build the JSON pointers of the findings.
  std::string address;
  std::size_t app, version;
  std::optional<std::uint64_t> listedSize;  // where the version lists one that could be right
};

// Lists the downloads in document order, leaving out versions whose address is absent, not a web
// address or a placeholder. Without `allVersions` only index 0 is looked at: when that version has
// no usable address, the app contributes nothing, and its second version is not tried instead.
std::vector<PackageToCheck> packagesOf(const json::Value& apps, bool allVersions) {
  std::vector<PackageToCheck> out;
  const std::string placeholder = placeholderDownloadPrefix();
  for (std::size_t a = 0; a < apps.size(); ++a) {
    const json::Value* versions = apps[a].find("versions");
    if (versions == nullptr || !versions->isArray()) continue;
    for (std::size_t v = 0; v < versions->size() && (allVersions || v == 0); ++v) {
      const std::optional<std::string_view> address = textMember((*versions)[v], "downloadURL");
      if (!address || !isWebAddress(*address) || address->starts_with(placeholder)) continue;
      // Stays empty for a size that is absent, negative or not an integer. A listed -5, for
      // example, must not reach the unsigned conversion, where it would become an enormous limit.
      std::optional<std::uint64_t> listedSize;
      if (const json::Value* size = (*versions)[v].find("size"))
        if (std::optional<std::int64_t> bytes = integerValue(*size); bytes && *bytes >= 0)
          listedSize = static_cast<std::uint64_t>(*bytes);
      out.push_back({std::string(*address), a, v, listedSize});
    }
  }
  return out;
}

// Each package ends in one of four ways, tested in this order: the download failed, the body ran
// past its listed size, something other than a package came back, or the package is compared with
// its entries. The first three skip the comparison.
void checkPackages(const json::Value& apps, const HostedChecks& checks, std::vector<Finding>& findings) {
  std::vector<PackageToCheck> packages = packagesOf(apps, checks.allVersions);
  // At least one, since a step of zero would keep the loop below at the same package forever. Ten
  // packages with a batch of 4 are taken as 0 to 3, 4 to 7, and 8 and 9.
  const std::size_t batch = std::max<std::size_t>(1, checks.packagesAtOnce);
  for (std::size_t first = 0; first < packages.size(); first += batch) {
    std::size_t end = std::min(packages.size(), first + batch);
    // A body longer than its listed size cannot match: it is stopped there, and else at the import's cap.
    std::vector<PackageTransfer> requests;
    for (std::size_t i = first; i < end; ++i) {
      PackageTransfer transfer;
      transfer.address = packages[i].address;
      transfer.listedSize = packages[i].listedSize;
      requests.push_back(std::move(transfer));
    }

    // Declared inside the loop so that each batch has its own folder, which goes before the next
    // batch starts.
    TemporaryDirectory folder;
    DownloadSettings settings = packageDownloads();
    // Lets the whole batch run together, whatever number the import's own settings hold.
    settings.maxTransfers = batch;
    std::vector<Outcome<DownloadedPackage>> downloaded = downloadPackages(requests, folder.path(), settings);
    for (std::size_t i = first; i < end; ++i) {
      const PackageToCheck& p = packages[i];
      const json::Value& app = apps[p.app];
      // The lookup cannot come back null: packagesOf listed only versions it reached through this
      // same array, and the document is const throughout.
      const json::Value& version = (*app.find("versions"))[p.version];
      std::string appPointer = childPointer("/apps", p.app);
      std::string versionPointer = childPointer(childPointer(appPointer, "versions"), p.version);
      // Results are matched to requests by position, and requests start at zero in each batch,
      // hence the subtraction.
      const Outcome<DownloadedPackage>& got = downloaded[i - first];
      if (!got.ok()) {
        findings.push_back(finding(Check::downloadFailed, childPointer(versionPointer, "downloadURL"),
                                   identifierOf(app), {got.failure()}, std::nullopt, shownAddress(p.address)));
        continue;
      }
      // Only a package with a listed size can run past it, which is why `listedSize` is read here
      // without a test. With 1000 listed, the finding expects "5000" if the server announced that
      // length, and otherwise "more than 1000", as the stopped body's full length is unknown.
      if (got.value().pastListedSize) {
        const std::optional<std::uint64_t>& announced = got.value().announcedSize;
        std::string measured = announced ? std::to_string(*announced) : "more than " + std::to_string(*p.listedSize);
        findings.push_back(finding(Check::sizeDiffers, childPointer(versionPointer, "size"), identifierOf(app),
                                   {shownAddress(p.address)}, measured, renderDocument(*version.find("size"))));
        continue;
      }
      // A page where the package should be: what the server sent, as the import says it.
      if (std::optional<std::string> instead = notAPackage(got.value(), p.address)) {
        findings.push_back(finding(Check::downloadFailed, childPointer(versionPointer, "downloadURL"),
                                   identifierOf(app), {*instead}, std::nullopt, shownAddress(p.address)));
        // A failed removal is no finding about the source, so the error code is dropped.
        std::error_code ignored;
        std::filesystem::remove(got.value().path, ignored);
        continue;
      }
      // Reads the downloaded file, so it has to come before the removal below. An unreadable
      // package comes back as a finding, not an exception, and the rest of the batch goes on.
      std::vector<Finding> more =
          verifyPackageEntries(got.value(), p.address, app, appPointer, version, versionPointer);
      findings.insert(findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      std::error_code ignored;
      std::filesystem::remove(got.value().path, ignored);  // the next ones need the room
    }
  }
}

// ---- images ----

struct ImageToCheck {
  std::string address;
  std::string pointer;  // of the address member
  std::optional<std::string> bundleIdentifier;
  std::optional<double> width, height;  // listed, for screenshots
};

// Collects the document's icon and header first, then each app's icon followed by its screenshots.
// This order is also the order of the image findings.
std::vector<ImageToCheck> imagesOf(const json::Value& document) {
  std::vector<ImageToCheck> out;
  const std::string placeholder = placeholderImagePrefix();
  // Returns the entry just added, or null when the member holds nothing to fetch. The pointer
  // leads into `out` and lasts only until the next call, which may move the elements, so the
  // caller must finish with it first.
  auto add = [&](const json::Value& object, const char* key, const std::string& pointer,
                 const std::optional<std::string>& id) -> ImageToCheck* {
    const std::optional<std::string_view> address = textMember(object, key);
    if (!address || !isWebAddress(*address) || address->starts_with(placeholder)) return nullptr;
    out.push_back({std::string(*address), childPointer(pointer, key), id, std::nullopt, std::nullopt});
    return &out.back();
  };
  add(document, "iconURL", "", std::nullopt);
  add(document, "headerURL", "", std::nullopt);
  const json::Value* apps = document.find("apps");
  if (apps == nullptr || !apps->isArray()) return out;
  for (std::size_t a = 0; a < apps->size(); ++a) {
    const json::Value& app = (*apps)[a];
    if (!app.isObject()) continue;
    std::string appPointer = childPointer("/apps", a);
    add(app, "iconURL", appPointer, identifierOf(app));
    const json::Value* shots = app.find("screenshots");
    if (shots == nullptr || !shots->isArray()) continue;
    for (std::size_t s = 0; s < shots->size(); ++s) {
      const json::Value& shot = (*shots)[s];
      ImageToCheck* image =
          add(shot, "imageURL", childPointer(childPointer(appPointer, "screenshots"), s), identifierOf(app));
      if (image == nullptr) continue;
      // Each side is filled on its own, so a screenshot may end up with only one; checkImages
      // compares sizes only when both are there.
      for (auto [key, field] : {std::pair{"width", &ImageToCheck::width}, std::pair{"height", &ImageToCheck::height}}) {
        const json::Value* member = shot.find(key);
        if (member != nullptr && isNumber(*member)) (*image).*field = numberValue(*member);
      }
    }
  }
  return out;
}

// Measures a body as it arrives; how it ended decides the finding.
class ImageProbe : public DownloadConsumer {
 public:
  // The measurer's answer decides whether the download goes on, so a body it refuses is not
  // fetched to its end.
  bool body(Bytes piece) override { return measurer_.feed(piece); }
  void end(const DownloadEnd& end) override {
    ending = end;
    // The measurement is asked for only when the whole body has arrived; after any other ending
    // `size` stays empty.
    if (end.kind == DownloadEnd::Kind::completed) size = measurer_.finish();
  }

  DownloadEnd ending;
  std::optional<ImageSize> size;

 private:
  ImageMeasurer measurer_;
};

// Why the image could not be fetched; nothing when its body is there to be measured.
std::optional<std::string> why(const DownloadEnd& end) {
  using Kind = DownloadEnd::Kind;
  switch (end.kind) {
    case Kind::errorStatus:
    case Kind::truncated:
    case Kind::failed: return describe(end);
    case Kind::completed:
    case Kind::stopped:  // the measurer refused the body: not an image
    case Kind::tooLarge: break;
  }
  return std::nullopt;
}

// Whole numbers are written without decimals, so 1170 and 390.5 give "1170 x 390.500000".
std::string sizeText(double width, double height) {
  auto number = [](double v) {
    return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : std::to_string(v);
  };
  return number(width) + " x " + number(height);
}

// Runs in three steps: collect the addresses, fetch them all with one probe each, then judge the
// probes. `images`, `probes` and `requests` share their indices, so an entry must be added to all
// or none.
void checkImages(const json::Value& document, std::vector<Finding>& findings) {
  std::vector<ImageToCheck> images = imagesOf(document);
  if (images.empty()) return;
  std::vector<std::unique_ptr<ImageProbe>> probes;
  std::vector<DownloadRequest> requests;
  for (const ImageToCheck& image : images) {
    // Requests hold plain pointers to the probes. Allocating each probe separately keeps its
    // address fixed while the vector grows, and `probes` must outlive the download.
    probes.push_back(std::make_unique<ImageProbe>());
    requests.push_back({image.address, probes.back().get()});
  }
  downloadShowingProgress(imageDownloads(), requests, {"Checking images"}, std::chrono::milliseconds(500));

  // Findings are made here and not in the probes, so they follow the order of the document,
  // whichever image arrives first.
  for (std::size_t i = 0; i < images.size(); ++i) {
    const ImageToCheck& image = images[i];
    const ImageProbe& probe = *probes[i];
    // The reason for a failed fetch is looked at before the size, because a failed fetch has no
    // size either and would otherwise be reported as not an image.
    if (std::optional<std::string> reason = why(probe.ending)) {
      findings.push_back(finding(Check::imageUnreachable, image.pointer, image.bundleIdentifier,
                                 {shownAddress(image.address), *reason}, std::nullopt, shownAddress(image.address)));
    } else if (!probe.size) {
      findings.push_back(finding(Check::notAnImage, image.pointer, image.bundleIdentifier,
                                 {shownAddress(image.address)}, "an image", shownAddress(image.address)));
    } else if (image.width && image.height &&
               (*image.width != probe.size->width || *image.height != probe.size->height)) {
      // The width and height belong to the screenshot, not to its address, so the last token is
      // cut off: "/apps/0/screenshots/2/imageURL" becomes "/apps/0/screenshots/2".
      std::string at = image.pointer.substr(0, image.pointer.rfind('/'));
      findings.push_back(finding(Check::screenshotSizeDiffers, at, image.bundleIdentifier,
                                 {shownAddress(image.address)}, sizeText(probe.size->width, probe.size->height),
                                 sizeText(*image.width, *image.height)));
    }
  }
}

}  // namespace

// Package findings come before image findings. A document that is not an object gives none, while
// one whose "apps" is missing or no array still has its own icon and header checked.
std::vector<Finding> verifyHosted(const json::Value& document, const HostedChecks& checks) {
  std::vector<Finding> findings;
  if (!document.isObject()) return findings;
  const json::Value* apps = document.find("apps");
  if (apps != nullptr && apps->isArray()) checkPackages(*apps, checks, findings);
  checkImages(document, findings);
  return findings;
}

}  // namespace feedsmith
