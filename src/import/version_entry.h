// The version entry of an imported .ipa.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bundle/application.h"
#include "media/package_digest.h"
#include "source/records.h"

namespace feedsmith {

// placeholderDownloadBaseURL followed by the .ipa's file name, percent-escaped as a path component.
std::string defaultDownloadURL(const std::filesystem::path& ipaPath);

// Gives the .ipa's digest when the entry needs it. The import computes it on a
// worker thread from the start, so that it overlaps the unpacking.
using DigestSource = std::function<Outcome<std::string>()>;

// Never fails: a failed size query, digest or date parse is logged and the field keeps its default.
// Without a digest source the digest is computed here.
AppVersion makeAppVersion(const SLWApplication& application, const std::filesystem::path& ipaPath,
                          const std::optional<std::string>& versionDate,
                          const std::optional<std::string>& versionDescription,
                          const std::optional<std::string>& versionDownloadURL, const DigestSource& digest = {});

}  // namespace feedsmith
