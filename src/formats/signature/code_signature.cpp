// Entitlements and requirement text from an executable's embedded signature.
//
// Finding the signature (macho.h), walking its index (embedded_signature.h)
// and decoding each blob (plist.h, der_entitlements.h, requirements.h) throw
// FormatError on damaged bytes. What is absent (no executable, not Mach-O, no
// signature, no such blob) gives nothing; what is there but damaged is an
// error naming the executable, since an app published with entitlements
// silently missing would install with fewer rights than it was signed for.
#include "formats/signature/code_signature.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/signature/der_entitlements.h"
#include "formats/signature/embedded_signature.h"
#include "formats/signature/macho.h"
#include "formats/signature/requirements.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

// Real requirement sets are a few hundred bytes; this leaves room for long lists of hashes.
constexpr std::uint64_t kMaxRequirementSetBytes = std::uint64_t{1024} * 1024;

std::optional<EmbeddedSignature> embeddedSignature(const ByteSource& executable) {
  std::optional<FileRange> range = locateCodeSignature(executable);
  if (!range) return std::nullopt;
  return readEmbeddedSignature(executable, *range);
}

Bytes blobBody(const std::vector<std::uint8_t>& blob) { return Bytes(blob).subspan(8); }

PlistDictionary xmlEntitlements(const std::vector<std::uint8_t>& blob) {
  PlistValue value = parsePlist(blobBody(blob));
  if (const PlistDictionary* dictionary = value.asDictionary()) return *dictionary;
  throw FormatError("the XML entitlements are not a dictionary");
}

// The executable as the user knows it: its bundle's folder and its own name ("Notes.app/Notes").
std::string shownName(const std::filesystem::path& executable) {
  return (executable.parent_path().filename() / executable.filename()).string();
}

// Reads `executable` with `read`; nothing when there is no such file to read,
// and a FormatError naming it when its signature is damaged.
template <typename Result, typename Read>
Result readExecutable(const std::filesystem::path& executable, Read read) {
  std::error_code error;
  // A missing executable, or a folder or FIFO in its place, has no signature to read.
  if (!std::filesystem::is_regular_file(executable, error)) return Result{};
  FileByteSource file(executable);
  try {
    return read(file);
  } catch (const FormatError& damage) {
    throw FormatError("The code signature of " + quotedText(shownName(executable)) +
                      " cannot be read: " + damage.what() + ".");
  }
}

}  // namespace

PlistDictionary readEntitlements(const ByteSource& executable) {
  std::optional<EmbeddedSignature> signature = embeddedSignature(executable);
  if (!signature) return {};
  // The XML form keeps the signer's key order, so it is preferred; the DER
  // form holds the same entitlements, so it stands in when the XML one is
  // damaged. Only when both are unreadable is that damage reported.
  auto xml = readSignatureBlob(executable, *signature, kSlotEntitlements, kMagicXmlEntitlements);
  auto readDer = [&]() -> std::optional<PlistDictionary> {
    auto der = readSignatureBlob(executable, *signature, kSlotDerEntitlements, kMagicDerEntitlements);
    if (!der) return std::nullopt;
    return decodeDerEntitlements(blobBody(*der));
  };
  if (!xml) return readDer().value_or(PlistDictionary{});
  try {
    return xmlEntitlements(*xml);
  } catch (const FormatError& damage) {
    std::optional<PlistDictionary> der = readDer();
    if (!der) throw;
    logDebug(logFormat("The XML entitlements cannot be read, the DER ones are used: %{public}s", {damage.what()}));
    return std::move(*der);
  }
}

std::string readRequirementsText(const ByteSource& executable) {
  std::optional<EmbeddedSignature> signature = embeddedSignature(executable);
  if (!signature) return {};
  auto blob =
      readSignatureBlob(executable, *signature, kSlotRequirements, kMagicRequirementSet, kMaxRequirementSetBytes);
  if (!blob) return {};
  return decompileRequirements(*blob);
}

PlistDictionary readEntitlements(const std::filesystem::path& executable) {
  return readExecutable<PlistDictionary>(executable, [](const ByteSource& file) { return readEntitlements(file); });
}

std::string readRequirementsText(const std::filesystem::path& executable) {
  return readExecutable<std::string>(executable, [](const ByteSource& file) { return readRequirementsText(file); });
}

}  // namespace feedsmith
