// Who signed an executable: the subject of the signing certificate in the
// code signature's CMS blob.
//
// The blob is CMS signed data with the content detached; its certificate set
// holds the chain in no fixed order, so the leaf is the certificate that
// matches a signer info. Nothing is verified: we only want a name to show.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/byte_reader.h"
#include "util/byte_source.h"

namespace feedsmith {

struct CertificateSubject {
  std::optional<std::string> organization;  // O, as UTF-8
  std::optional<std::string> commonName;    // CN, as UTF-8
};

// The signing certificate's subject, or nothing when the executable is not
// signed with a CMS blob (ad-hoc and linker signatures) or the blob is damaged.
// Never throws.
std::optional<CertificateSubject> readSignerSubject(const ByteSource& executable);
std::optional<CertificateSubject> readSignerSubject(const std::filesystem::path& executable);
// The same for the CMS blob's body itself; nothing when it is not signed data naming a certificate it holds.
// Never throws.
std::optional<CertificateSubject> signerSubjectOfCms(Bytes cms);

// Reads the bytes readSignerSubject reads (the signature's index and its CMS blob) without decoding the
// blob, for the unpacking, which only needs to know which bytes those are. FormatError on damage.
void readSignerBlob(const ByteSource& executable);

}  // namespace feedsmith
