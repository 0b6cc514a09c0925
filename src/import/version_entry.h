// The version entry of an imported .ipa.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bundle/application.h"
#include "document/records.h"

namespace feedsmith {

// placeholderDownloadBaseURL followed by the .ipa's file name, percent-escaped as a path component.
std::string defaultDownloadURL(const std::filesystem::path& ipaPath);

// Never fails: a failed size query, digest or date parse is logged and the field keeps its default.
AppVersion makeAppVersion(const SLWApplication& application, const std::filesystem::path& ipaPath,
                          const std::optional<std::string>& versionDate,
                          const std::optional<std::string>& versionDescription,
                          const std::optional<std::string>& versionDownloadURL);

}  // namespace feedsmith
