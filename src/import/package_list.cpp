// The packages of one run; see package_list.h.
#include "import/package_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/errors.h"
#include "util/outcome.h"

namespace feedsmith {

namespace {

// The name must be longer than the extension itself, so "a.ipa" passes and a bare ".ipa" does not;
// the length test also keeps the substr below in range.
bool isPackageName(const std::string& name) {
  if (name.empty() || name.front() == '.' || name.size() <= 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".ipa";
}

std::vector<PackageLocation> packagesIn(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  std::vector<std::filesystem::path> found;
  // A failed open or increment sets `error` and ends the loop, so the check after it covers both.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    // A link to a package is a package; a folder named like one is not.
    if (isPackageName(entries->path().filename().string()) && entries->is_regular_file(ignored))
      found.push_back(entries->path());
  }
  // Tested before emptiness, so an unreadable folder is not reported as one without packages.
  if (error) throw FileError("The folder \"" + folder.string() + "\" could not be read: " + error.message() + ".");
  if (found.empty()) throw FileError("The folder \"" + folder.string() + "\" holds no .ipa file.");
  // Directory iteration has no specified order; sorting keeps the import order the same from run
  // to run. Uppercase sorts first: "B.ipa" comes before "a.ipa".
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  return {found.begin(), found.end()};
}

}  // namespace

// Folders are searched one level deep, and duplicates stay: a file given both by itself and
// through its folder is listed twice.
std::vector<PackageLocation> expandPackageFolders(const std::vector<PackageLocation>& given) {
  std::vector<PackageLocation> packages;
  for (const PackageLocation& package : given) {
    std::error_code ignored;
    // A path whose status cannot be read counts as no folder and is passed on unchanged.
    if (package.remote() || !std::filesystem::is_directory(package.file, ignored)) {
      packages.push_back(package);
      continue;
    }
    for (PackageLocation& inside : packagesIn(package.file)) packages.push_back(std::move(inside));
  }
  return packages;
}

std::string packageFileName(const PackageLocation& package) {
  return package.remote() ? downloadedPackageName(package.address) : package.file.filename().string();
}

// `fetched_` has one slot per package, so indexes match the caller's list; slots of local files
// stay empty.
FetchedPackages::FetchedPackages(const std::vector<PackageLocation>& packages) : fetched_(packages.size()) {
  std::vector<std::size_t> remote;
  for (std::size_t i = 0; i < packages.size(); ++i)
    if (packages[i].remote()) remote.push_back(i);
  if (remote.size() < 2) return;

  folder_ = std::make_unique<TemporaryDirectory>();
  std::vector<std::string> addresses;
  addresses.reserve(remote.size());
  for (std::size_t i : remote) addresses.push_back(packages[i].address);
  std::vector<Outcome<DownloadedPackage>> outcomes = downloadPackages(addresses, folder_->path());
  // `remote` maps each outcome back to its package: for a file followed by two addresses it is {1,
  // 2}, so outcomes[0] fills fetched_[1].
  for (std::size_t k = 0; k < remote.size(); ++k) {
    if (!outcomes[k].ok()) throw NetworkError(outcomes[k].failure());
    fetched_[remote[k]] = outcomes[k].value();
  }
}

// The pointer leads into `fetched_` and is valid only while this object lives.
const DownloadedPackage* FetchedPackages::of(std::size_t index) const {
  return index < fetched_.size() && fetched_[index] ? &*fetched_[index] : nullptr;
}

}  // namespace feedsmith
