// The parts of CMS signed data that the signature readers use.
//
// A code signature's CMS blob and a provisioning profile are both signed data
// (RFC 5652), in BER as Apple writes it (indefinite lengths, content in
// segments). We only want names to show, never a verified signature, so
// this walks the structure to the certificates, the signer identifiers and the
// attached content and decodes nothing else: a full CMS decode also decodes
// each certificate's public key, which loads most of libcrypto and cost more
// than the rest of a small import. The names themselves are still decoded and
// turned into text by OpenSSL (signer_certificate.cpp), so their text is as
// its CMS reader gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "util/byte_reader.h"

namespace feedsmith {

// How a signer info names its certificate: by issuer and serial number, or by subject key identifier.
struct CmsSignerIdentifier {
  Bytes issuer;        // the issuer Name, its whole encoding; empty when named by key identifier
  Bytes serialNumber;  // the INTEGER's content octets
  std::optional<std::vector<std::uint8_t>> subjectKeyIdentifier;  // set when named by key identifier
};

// What a certificate is known by, each part pointing into the bytes it was read from.
struct CmsCertificateNames {
  Bytes issuer;                                                   // the issuer Name, its whole encoding
  Bytes subject;                                                  // the subject Name, its whole encoding
  Bytes serialNumber;                                             // content octets
  std::optional<std::vector<std::uint8_t>> subjectKeyIdentifier;  // from its extension, when it has one
};

struct CmsSignedData {
  bool contentIsData = false;                        // the encapsulated content type is id-data
  std::optional<std::vector<std::uint8_t>> content;  // the attached content; nothing when detached
  std::vector<Bytes> certificates;                   // each X.509 certificate's whole encoding, in order
  std::vector<CmsSignerIdentifier> signers;
};

// The signed data in `bytes` (a ContentInfo; bytes after it are ignored); nothing when it is a
// ContentInfo of another type. FormatError when it is damaged.
std::optional<CmsSignedData> readCmsSignedData(Bytes bytes);

// The names of the certificate encoded in `certificate`; FormatError when it is damaged.
CmsCertificateNames readCertificateNames(Bytes certificate);

// A value of a Name: its universal type (12 for UTF8String, 30 for BMPString, ...; -1 for a value of
// another class) and its octets, segments joined.
struct NameValue {
  int type = -1;
  std::vector<std::uint8_t> octets;
};

// The value of the first attribute whose type is the object identifier `oid` (its content octets) in the
// Name encoded in `name`, in the order the Name lists them; nothing when it has none. FormatError when the
// Name is damaged.
std::optional<NameValue> findNameValue(Bytes name, Bytes oid);

}  // namespace feedsmith
