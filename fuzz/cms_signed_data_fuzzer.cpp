// Fuzz target: CMS signed data walked for the signer's subject and the attached content.
//
// Besides the crash, hang and exception checks of every target, this one holds the walk to OpenSSL's own
// CMS decoder: whatever that finds (the subject of the certificate a signer info names, the attached
// content) the walk must find the same. The walk may find a name where OpenSSL refuses the whole
// structure, since it does not read the parts OpenSSL found damaged.
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/signature/cms_signed_data.h"
#include "formats/signature/signer_certificate.h"
#include "fuzz_support.h"
#include "util/errors.h"

namespace {

std::optional<std::string> utf8Entry(X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  if (length < 0) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = feedsmith::fuzz::asBytes(data, size);
  std::optional<feedsmith::CmsSignedData> walked;
  try {
    walked = feedsmith::readCmsSignedData(bytes);
    if (walked)
      for (feedsmith::Bytes certificate : walked->certificates) feedsmith::readCertificateNames(certificate);
  } catch (const feedsmith::FormatError&) {
    walked.reset();
  }
  const std::optional<feedsmith::CertificateSubject> subject = feedsmith::signerSubjectOfCms(bytes);

  const unsigned char* p = data;
  std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
      d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size)), CMS_ContentInfo_free);
  if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed) {
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    if (content && *content && OBJ_obj2nid(CMS_get0_eContentType(cms.get())) == NID_pkcs7_data) {
      FUZZ_CHECK(walked && walked->contentIsData && walked->content, "OpenSSL finds content the walk does not");
      const std::string expected(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                                 static_cast<std::size_t>(ASN1_STRING_length(*content)));
      FUZZ_CHECK(std::string(walked->content->begin(), walked->content->end()) == expected,
                 "the walk's content differs from OpenSSL's");
    }
    STACK_OF(X509)* certificates = CMS_get1_certs(cms.get());
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    bool found = false;
    for (int s = 0; certificates && signers && s < sk_CMS_SignerInfo_num(signers) && !found; ++s)
      for (int c = 0; c < sk_X509_num(certificates) && !found; ++c) {
        if (CMS_SignerInfo_cert_cmp(sk_CMS_SignerInfo_value(signers, s), sk_X509_value(certificates, c)) != 0) continue;
        found = true;
        X509_NAME* name = X509_get_subject_name(sk_X509_value(certificates, c));
        FUZZ_CHECK(subject && subject->organization == utf8Entry(name, NID_organizationName) &&
                       subject->commonName == utf8Entry(name, NID_commonName),
                   "the walk's signer differs from OpenSSL's");
      }
    sk_X509_pop_free(certificates, X509_free);
  }
  ERR_clear_error();
  return 0;
}
