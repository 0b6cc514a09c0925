// The signing certificate's subject from the CMS blob; see signer_certificate.h.
#include "formats/signature/signer_certificate.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "formats/signature/embedded_signature.h"
#include "formats/signature/macho.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// Apple's signatures carry a chain of three certificates and a timestamp: a few kilobytes.
constexpr std::uint64_t kMaxCmsBytes = std::uint64_t{1024} * 1024;
constexpr std::size_t kBlobHeaderSize = 8;

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct CertificatesFree {
  void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
struct OpenSslFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

// The first entry of `nid` in `name`, as UTF-8; nothing when absent or not convertible.
std::optional<std::string> nameEntry(X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return std::nullopt;
  std::unique_ptr<unsigned char, OpenSslFree> owned(utf8);
  return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
}

std::optional<CertificateSubject> subjectOfSigner(Bytes der) {
  const unsigned char* p = der.data();
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return std::nullopt;
  std::unique_ptr<STACK_OF(X509), CertificatesFree> certificates(CMS_get1_certs(cms.get()));
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!certificates || !signers) return std::nullopt;
  for (int s = 0; s < sk_CMS_SignerInfo_num(signers); ++s) {
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, s);
    for (int c = 0; c < sk_X509_num(certificates.get()); ++c) {
      X509* certificate = sk_X509_value(certificates.get(), c);
      if (CMS_SignerInfo_cert_cmp(signer, certificate) != 0) continue;
      X509_NAME* subject = X509_get_subject_name(certificate);
      if (!subject) return std::nullopt;
      return CertificateSubject{nameEntry(subject, NID_organizationName), nameEntry(subject, NID_commonName)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<CertificateSubject> readSignerSubject(const ByteSource& executable) {
  try {
    std::optional<FileRange> range = locateCodeSignature(executable);
    if (!range) return std::nullopt;
    EmbeddedSignature signature = readEmbeddedSignature(executable, *range);
    auto blob = readSignatureBlob(executable, signature, kSlotCmsSignature, kMagicBlobWrapper, kMaxCmsBytes);
    // An ad-hoc signature keeps an empty wrapper.
    if (!blob || blob->size() <= kBlobHeaderSize) return std::nullopt;
    std::optional<CertificateSubject> subject = subjectOfSigner(Bytes(*blob).subspan(kBlobHeaderSize));
    // OpenSSL records why it refused; that reason is of no use to anyone here.
    ERR_clear_error();
    return subject;
  } catch (const std::exception& e) {
    ERR_clear_error();
    logDebug(logFormat("The code signature's certificate cannot be read: %{public}s", {e.what()}));
    return std::nullopt;
  }
}

std::optional<CertificateSubject> readSignerSubject(const std::filesystem::path& executable) {
  try {
    FileByteSource file(executable);
    return readSignerSubject(file);
  } catch (const std::exception& e) {
    logDebug(logFormat("The code signature's certificate cannot be read: %{public}s", {e.what()}));
    return std::nullopt;
  }
}

}  // namespace feedsmith
