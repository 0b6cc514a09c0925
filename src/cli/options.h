// The option records of `new` and `update`, and the shared view of their options.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/app_options.h"
#include "import/package_location.h"
#include "source/merge.h"

namespace feedsmith {

// The options both commands share: the seven of the source and the two that
// say where the release notes and download addresses come from here, the app
// and version options in the import's own record. An option is absent or
// holds a value; an empty text is a value.
struct SourceCommand {
  std::optional<std::string> name;
  std::optional<std::string> identifier;
  std::optional<std::string> subtitle;
  std::optional<std::string> description;
  std::optional<std::string> website;
  std::optional<std::string> icon;
  std::optional<std::string> header;
  std::optional<std::string> tintColor;
  // Each package's download address: this, "/", and the package's file name.
  std::optional<std::string> downloadURLBase;
  // Where the version's release notes are read from: a file, or "-" for standard input.
  std::optional<std::string> versionDescriptionFile;
  // A GitHub release whose .ipa assets are imported: "owner/repo" or "owner/repo@tag".
  std::optional<std::string> githubRelease;
  bool prerelease = false;               // without a tag, the newest release may be a prerelease
  std::optional<std::string> assetGlob;  // which .ipa assets of the release
  AppOptions app;                        // bundleIdentifier and sourceNamed are set by appOptions(), not by the parser

  GivenMembers givenMembers() const;
  // `app` as the import takes it: told whether the source was named.
  AppOptions appOptions() const;
};

// How a writing command reports what it did.
enum class ReportFormat { text, json };

// What `new`, `update` and `remove` share besides their options: whether to
// write at all, and how to say what they did (or would do).
struct RunOutput {
  bool dryRun = false;  // every check, the outcome and a diff of the source, nothing written
  ReportFormat format = ReportFormat::text;
};

struct NewSource {
  std::optional<std::filesystem::path> outputPath;       // absolute
  std::vector<PackageLocation> ipas;                     // absolute paths (files or folders) or web addresses, in order
  std::optional<std::chrono::milliseconds> lockTimeout;  // none: wait for another run as long as it takes
  bool force = false;                                    // replace a file that is not empty
  SourceCommand options;
  RunOutput output;
};

struct UpdateSource {
  std::filesystem::path sourcePath;   // absolute
  std::vector<PackageLocation> ipas;  // absolute paths (files or folders) or web addresses, in order
  // The listed app to edit without its package; with an .ipa, the package's own identifier.
  std::optional<std::string> bundleIdentifier;
  // The listed version of that app that the version options edit, and its build.
  std::optional<std::string> version, build;
  std::optional<std::size_t> keepVersions;               // at least 1
  std::optional<std::chrono::milliseconds> lockTimeout;  // none: wait for another run as long as it takes
  SourceCommand options;
  std::vector<std::string> featuredApps;  // the whole list, when given
  bool announce = false;                  // with an .ipa: a news entry for the imported version
  RunOutput output;
};

// `news add` and `news remove`.
struct NewsCommand {
  enum class Action { add, remove };
  Action action = Action::add;
  std::filesystem::path sourcePath;  // absolute
  std::string identifier;
  // Given to `add`; the title and caption are required there.
  std::optional<std::string> title, caption, date, tintColor, imageURL, url, app;
  bool notify = false;
  std::optional<std::chrono::milliseconds> lockTimeout;  // none: wait for another run as long as it takes
  RunOutput output;
};

struct RemoveSource {
  std::filesystem::path sourcePath;  // absolute
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> version, build;
  std::optional<std::chrono::milliseconds> lockTimeout;  // none: wait for another run as long as it takes
  RunOutput output;
};

struct VerifySource {
  std::filesystem::path sourcePath;   // absolute
  std::vector<PackageLocation> ipas;  // absolute paths or web addresses, in command-line order
  ReportFormat format = ReportFormat::text;
  bool remote = false;       // fetch what the source points to: packages and images
  bool allVersions = false;  // with `remote`, every version's package, not only each app's newest
};

}  // namespace feedsmith
