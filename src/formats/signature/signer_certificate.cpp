// The signing certificate's subject from the CMS blob; see signer_certificate.h.
#include "formats/signature/signer_certificate.h"

#include <openssl/err.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/signature/cms_signed_data.h"
#include "formats/signature/embedded_signature.h"
#include "formats/signature/macho.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// Apple's signatures carry a chain of three certificates and a timestamp: a few kilobytes.
constexpr std::uint64_t kMaxCmsBytes = std::uint64_t{1024} * 1024;
// An 8-byte blob header comes before the DER data, so a wrapper of 4,808 bytes holds 4,800 bytes
// of CMS.
constexpr std::size_t kBlobHeaderSize = 8;

struct NameFree {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
using OwnedName = std::unique_ptr<X509_NAME, NameFree>;
struct OpenSslFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

// The Name encoded in `der`, decoded by OpenSSL; FormatError when it cannot be.
OwnedName decodedName(Bytes der) {
  const unsigned char* p = der.data();
  OwnedName name(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())));
  if (!name) throw FormatError("a certificate's name cannot be read");
  return name;
}

// 2.5.4.10 and 2.5.4.3, as their content octets.
constexpr std::uint8_t kOrganizationOid[] = {0x55, 0x04, 0x0A};
constexpr std::uint8_t kCommonNameOid[] = {0x55, 0x04, 0x03};

// The first entry of `oid` in the Name `name`, as UTF-8; nothing when absent or not convertible. The
// Name is walked rather than decoded by OpenSSL (whose decoder starts all of libcrypto, configuration
// included, on the import's main thread); its text is converted by OpenSSL, as X509_NAME's would be.
std::optional<std::string> nameEntry(Bytes name, Bytes oid) {
  std::optional<NameValue> value = findNameValue(name, oid);
  if (!value || value->type < 0) return std::nullopt;
  struct StringFree {
    void operator()(ASN1_STRING* s) const { ASN1_STRING_free(s); }
  };
  std::unique_ptr<ASN1_STRING, StringFree> text(ASN1_STRING_type_new(value->type));
  if (!text || ASN1_STRING_set(text.get(), value->octets.data(), static_cast<int>(value->octets.size())) != 1)
    return std::nullopt;
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, text.get());
  if (length < 0) return std::nullopt;
  std::unique_ptr<unsigned char, OpenSslFree> owned(utf8);
  return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
}

bool sameBytes(Bytes a, Bytes b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Whether `signer` names `certificate`, as OpenSSL's CMS reader decides it: issuer names compared as
// X509_NAME_cmp compares them (only where their encodings differ, which they do not when the signer
// copied the certificate's), or the subject key identifier.
bool names(const CmsSignerIdentifier& signer, const CmsCertificateNames& certificate) {
  if (signer.subjectKeyIdentifier)
    return certificate.subjectKeyIdentifier && *certificate.subjectKeyIdentifier == *signer.subjectKeyIdentifier;
  if (!sameBytes(signer.serialNumber, certificate.serialNumber)) return false;
  if (sameBytes(signer.issuer, certificate.issuer)) return true;
  return X509_NAME_cmp(decodedName(signer.issuer).get(), decodedName(certificate.issuer).get()) == 0;
}

// The signed data's certificate that one of its signer infos names, by its subject.
std::optional<CertificateSubject> subjectOfSigner(Bytes der) {
  std::optional<CmsSignedData> data = readCmsSignedData(der);
  if (!data) return std::nullopt;
  std::vector<CmsCertificateNames> certificates;
  for (Bytes certificate : data->certificates) certificates.push_back(readCertificateNames(certificate));
  for (const CmsSignerIdentifier& signer : data->signers) {
    for (const CmsCertificateNames& certificate : certificates) {
      if (!names(signer, certificate)) continue;
      return CertificateSubject{nameEntry(certificate.subject, kOrganizationOid),
                                nameEntry(certificate.subject, kCommonNameOid)};
    }
  }
  return std::nullopt;
}

// The CMS blob's body in the executable's signature; nothing when it has none or an empty one.
std::optional<std::vector<std::uint8_t>> cmsBlob(const ByteSource& executable) {
  std::optional<FileRange> range = locateCodeSignature(executable);
  if (!range) return std::nullopt;
  EmbeddedSignature signature = readEmbeddedSignature(executable, *range);
  auto blob = readSignatureBlob(executable, signature, kSlotCmsSignature, kMagicBlobWrapper, kMaxCmsBytes);
  // An ad-hoc signature keeps an empty wrapper.
  if (!blob || blob->size() <= kBlobHeaderSize) return std::nullopt;
  return blob;
}

}  // namespace

std::optional<CertificateSubject> readSignerSubject(const ByteSource& executable) {
  try {
    std::optional<std::vector<std::uint8_t>> blob = cmsBlob(executable);
    if (!blob) return std::nullopt;
    return signerSubjectOfCms(Bytes(*blob).subspan(kBlobHeaderSize));
  } catch (const std::exception& e) {
    logDebug(logFormat("The code signature's certificate cannot be read: %{public}s", {e.what()}));
    return std::nullopt;
  }
}

std::optional<CertificateSubject> signerSubjectOfCms(Bytes cms) {
  try {
    std::optional<CertificateSubject> subject = subjectOfSigner(cms);
    // OpenSSL records why it refused a name; that reason is of no use to anyone here.
    ERR_clear_error();
    return subject;
  } catch (const std::exception& e) {
    ERR_clear_error();
    logDebug(logFormat("The code signature's certificate cannot be read: %{public}s", {e.what()}));
    return std::nullopt;
  }
}

void readSignerBlob(const ByteSource& executable) { cmsBlob(executable); }

std::optional<CertificateSubject> readSignerSubject(const std::filesystem::path& executable) {
  // Opening the file can throw before the other overload's own handler is in place, so this one
  // needs its own.
  try {
    FileByteSource file(executable);
    return readSignerSubject(file);
  } catch (const std::exception& e) {
    logDebug(logFormat("The code signature's certificate cannot be read: %{public}s", {e.what()}));
    return std::nullopt;
  }
}

}  // namespace feedsmith
