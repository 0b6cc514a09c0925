// The embedded provisioning profile (embedded.mobileprovision): CMS signed data
// whose content is a property list. We read it only for the team's name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "util/byte_reader.h"

namespace feedsmith {

// The largest profile read. Real profiles are tens of kilobytes; enterprise ones
// with many devices stay well under this.
inline constexpr std::size_t kMaxProfileBytes = 4 * 1024 * 1024;

struct ProvisioningProfile {
  std::string teamName;
};

// The profile in `bytes`, or nothing when they are not a readable profile with a text TeamName.
std::optional<ProvisioningProfile> parseProvisioningProfile(Bytes bytes);
std::optional<ProvisioningProfile> readProvisioningProfile(const std::filesystem::path& path);

}  // namespace feedsmith
