// Reading the team name out of an embedded provisioning profile.
//
// The profile is CMS signed data with the property list attached. OpenSSL
// parses the CMS structure (Apple writes indefinite-length BER, which it
// reads); we take the content without checking the signature, since we only
// want a name to show. Anything unreadable counts as no profile.
#include "formats/signature/provisioning_profile.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "formats/plist/plist.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

// The attached id-data content of a signed-data structure, or nothing.
std::optional<std::vector<std::uint8_t>> signedContent(Bytes bytes) {
  const unsigned char* p = bytes.data();
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(bytes.size())));
  if (!cms) return std::nullopt;
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return std::nullopt;
  if (OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_pkcs7_data) return std::nullopt;
  ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
  if (!content || !*content) return std::nullopt;  // detached: nothing to read
  const std::uint8_t* data = ASN1_STRING_get0_data(*content);
  int length = ASN1_STRING_length(*content);
  if (!data || length < 0) return std::nullopt;
  return std::vector<std::uint8_t>(data, data + length);
}

}  // namespace

std::optional<ProvisioningProfile> parseProvisioningProfile(Bytes bytes) {
  if (bytes.empty() || bytes.size() > kMaxProfileBytes) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> content = signedContent(bytes);
  // OpenSSL records why it refused; that reason is of no use to anyone here.
  ERR_clear_error();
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
