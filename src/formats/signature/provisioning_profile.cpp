// Reading the team name out of an embedded provisioning profile.
//
// The profile is CMS signed data with the property list attached, in
// indefinite-length BER as Apple writes it (cms_signed_data.h); we take the
// content without checking the signature, since we only want a name to show.
// Anything unreadable counts as no profile.
#include "formats/signature/provisioning_profile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/plist/plist.h"
#include "formats/signature/cms_signed_data.h"
#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

// The attached id-data content of a signed-data structure, or nothing.
std::optional<std::vector<std::uint8_t>> signedContent(Bytes bytes) {
  try {
    std::optional<CmsSignedData> data = readCmsSignedData(bytes);
    if (!data || !data->contentIsData) return std::nullopt;
    return std::move(data->content);  // nothing when detached
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<ProvisioningProfile> parseProvisioningProfile(Bytes bytes) {
  if (bytes.empty() || bytes.size() > kMaxProfileBytes) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> content = signedContent(bytes);
  if (!content) return std::nullopt;
  try {
    PlistValue plist = parsePlist(*content);
    const PlistDictionary* dict = plist.asDictionary();
    if (!dict) return std::nullopt;
    std::optional<std::string> teamName = dict->string("TeamName");
    if (!teamName) return std::nullopt;
    return ProvisioningProfile{*teamName};
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

std::optional<ProvisioningProfile> readProvisioningProfile(const std::filesystem::path& path) {
  // A link in the bundle is not the profile that came with it.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  std::string bytes;
  try {
    bytes = readRegularFile(path, kMaxProfileBytes);
  } catch (const FileError&) {
    return std::nullopt;
  }
  return parseProvisioningProfile(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace feedsmith
