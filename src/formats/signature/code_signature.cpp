// Entitlements and requirement text from an executable's embedded signature.
//
// Finding the signature (macho.h), walking its index (embedded_signature.h)
// and decoding each blob (plist.h, der_entitlements.h, requirements.h) may
// throw on damaged bytes; this is where that ends. Whatever is unreadable
// counts as absent, and the reason goes to the diagnostic log.
#include "formats/signature/code_signature.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "formats/signature/der_entitlements.h"
#include "formats/signature/embedded_signature.h"
#include "formats/signature/macho.h"
#include "formats/signature/requirements.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

// Real requirement sets are a few hundred bytes; this leaves room for long lists of hashes.
constexpr std::uint64_t kMaxRequirementSetBytes = 1024 * 1024;

std::optional<EmbeddedSignature> embeddedSignature(const ByteSource& executable) {
  std::optional<FileRange> range = locateCodeSignature(executable);
  if (!range) return std::nullopt;
  return readEmbeddedSignature(executable, *range);
}

Bytes blobBody(const std::vector<std::uint8_t>& blob) { return Bytes(blob).subspan(8); }

std::optional<PlistDictionary> xmlEntitlements(const ByteSource& executable, const EmbeddedSignature& signature) {
  try {
    auto blob = readSignatureBlob(executable, signature, kSlotEntitlements, kMagicXmlEntitlements);
    if (!blob) return std::nullopt;
    PlistValue value = parsePlist(blobBody(*blob));
    if (const PlistDictionary* dictionary = value.asDictionary()) return *dictionary;
    logDebug("The XML entitlements are not a dictionary.");
  } catch (const Error& e) {
    logDebug(logFormat("The XML entitlements cannot be read: %{public}s", {e.what()}));
  }
  return std::nullopt;
}

}  // namespace

PlistDictionary readEntitlements(const ByteSource& executable) {
  try {
    std::optional<EmbeddedSignature> signature = embeddedSignature(executable);
    if (!signature) return {};
    // The XML form keeps the signer's key order, so it is preferred; the DER
    // form is the fallback when the XML one is missing or unreadable.
    if (std::optional<PlistDictionary> xml = xmlEntitlements(executable, *signature)) return std::move(*xml);
    auto der = readSignatureBlob(executable, *signature, kSlotDerEntitlements, kMagicDerEntitlements);
    if (!der) return {};
    return decodeDerEntitlements(blobBody(*der));
  } catch (const std::exception& e) {
    logDebug(logFormat("The entitlements cannot be read: %{public}s", {e.what()}));
    return {};
  }
}

std::string readRequirementsText(const ByteSource& executable) {
  try {
    std::optional<EmbeddedSignature> signature = embeddedSignature(executable);
    if (!signature) return {};
    auto blob =
        readSignatureBlob(executable, *signature, kSlotRequirements, kMagicRequirementSet, kMaxRequirementSetBytes);
    if (!blob) return {};
    return decompileRequirements(*blob);
  } catch (const std::exception& e) {
    logDebug(logFormat("The code-signing requirements cannot be read: %{public}s", {e.what()}));
    return {};
  }
}

PlistDictionary readEntitlements(const std::filesystem::path& executable) {
  try {
    FileByteSource file(executable);
    return readEntitlements(file);
  } catch (const std::exception& e) {
    logDebug(logFormat("The entitlements cannot be read: %{public}s", {e.what()}));
    return {};
  }
}

std::string readRequirementsText(const std::filesystem::path& executable) {
  try {
    FileByteSource file(executable);
    return readRequirementsText(file);
  } catch (const std::exception& e) {
    logDebug(logFormat("The code-signing requirements cannot be read: %{public}s", {e.what()}));
    return {};
  }
}

}  // namespace feedsmith
