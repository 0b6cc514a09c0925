// CMS signed data read by walking it: the signer's subject and the attached content, as OpenSSL's own CMS
// reader finds them, and damage as a FormatError.
#include "formats/signature/cms_signed_data.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/macho_builder.h"
#include "fixtures/profile_builder.h"
#include "fixtures/test_dir.h"
#include "formats/signature/embedded_signature.h"
#include "formats/signature/macho.h"
#include "formats/signature/signer_certificate.h"
#include "util/byte_source.h"
#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

using testing::CmsEncoding;
using testing::derElement;

// Takes pointer and length, since DER and BER contain zero bytes that would end a C string.
Bytes bytesOf(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// What OpenSSL's full CMS decoder finds: the subject of the certificate a signer info names, and the content.
struct OpenSslReading {
  // Stays empty when the input is not signed data or when no certificate matches a signer info.
  std::optional<CertificateSubject> subject;
  // Empty for a detached signature, which is different from content that is present with no bytes.
  std::optional<std::string> content;
};

// Returns the first entry of the given kind as UTF-8, whatever ASN.1 string type it is stored in,
// or nothing if the name has no such entry or it cannot be converted.
std::optional<std::string> utf8Entry(X509_NAME* name, int nid) {
  // Starting from -1 searches from the first entry; a negative result means none was found.
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::nullopt;
  unsigned char* utf8 = nullptr;
  // OpenSSL allocates the buffer and returns its length, or a negative number on failure. The text
  // is copied out by that length before the buffer is freed.
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  if (length < 0) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

OpenSslReading readWithOpenSsl(const std::string& der) {
  OpenSslReading reading;
  // The decoder advances the pointer it is given, so it gets a local one.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
      d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())), CMS_ContentInfo_free);
  // Undecodable input and other content types both give an empty reading.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return reading;
  // The outer pointer leads to the place where content is kept, and the inner one is null when the
  // signature is detached. Both still belong to the CMS object, hence the copy.
  if (ASN1_OCTET_STRING** content = CMS_get0_content(cms.get()); content && *content)
    reading.content = std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                                  static_cast<std::size_t>(ASN1_STRING_length(*content)));
  // The get1 call hands over a list with its own references, which must be released below. The
  // signer infos from get0 stay with the CMS object and must not be freed. Either list may be
  // null.
  STACK_OF(X509)* certificates = CMS_get1_certs(cms.get());
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  // Takes signers in order and tries every certificate against each; a comparison result of 0 is a
  // match. Both loops stop at the first subject found.
  for (int s = 0; certificates && signers && s < sk_CMS_SignerInfo_num(signers) && !reading.subject; ++s)
    for (int c = 0; c < sk_X509_num(certificates) && !reading.subject; ++c)
      if (CMS_SignerInfo_cert_cmp(sk_CMS_SignerInfo_value(signers, s), sk_X509_value(certificates, c)) == 0) {
        X509_NAME* subject = X509_get_subject_name(sk_X509_value(certificates, c));
        reading.subject =
            CertificateSubject{utf8Entry(subject, NID_organizationName), utf8Entry(subject, NID_commonName)};
      }
  // Comes after the loops because the subject name points into a certificate of this list.
  sk_X509_pop_free(certificates, X509_free);
  return reading;
}

// The CMS blob's body and the profile of the shared fixtures' real app, when the fixtures are there.
std::vector<std::pair<std::string, std::string>> realBlobs() {
  const std::filesystem::path fixtures = testing::sharedFixtures();
  // Without the fixtures the list is empty, and the comparison runs on the built signatures alone.
  if (fixtures.empty()) return {};
  testing::TestDir dir;
  const std::string app = "Payload/very-capable-app.app/";
  const std::string command = "unzip -q '" + (fixtures / "ipas/very-capable-app.ipa").string() + "' '" + app +
                              "very-capable-app' '" + app + "embedded.mobileprovision' -d '" + dir.path().string() +
                              "'";
  // If unzip is missing or fails, the real app is left out instead of failing the test.
  if (std::system(command.c_str()) != 0) return {};
  FileByteSource executable(dir / (app + "very-capable-app"));
  EmbeddedSignature signature = readEmbeddedSignature(executable, *locateCodeSignature(executable));
  std::vector<std::uint8_t> blob = *readSignatureBlob(executable, signature, kSlotCmsSignature, kMagicBlobWrapper);
  // The first 8 bytes are the blob's own header, its magic and length; the CMS data starts after
  // them.
  return {{"the real app's code signature", std::string(blob.begin() + 8, blob.end())},
          {"the real app's profile", readRegularFile(dir / (app + "embedded.mobileprovision"), 1 << 20)}};
}

// Runs both readers over the same bytes and compares subject and content, so the expected values
// come from OpenSSL and not from the reader under test.
TEST(CmsSignedData, FindsWhatOpenSslsCmsReaderFinds) {
  struct Case {
    std::string what;
    std::string cms;
    // Left out for the real app's blobs, for which only agreement between the two readers is
    // checked.
    std::optional<std::string> commonName;  // what the signer's certificate is called, so that nothing passes empty
  };
  // The non-ASCII literals are split before "ez" because a hex escape takes in every hex digit
  // that follows, and e is one.
  std::vector<Case> cases = {
      {"code signature, DER", testing::codeSigningCms("Example Co.", "iPhone Distribution: Example Co."),
       "iPhone Distribution: Example Co."},
      {"code signature without an organisation", testing::codeSigningCms(std::nullopt, "Apple Development: Jane Doe"),
       "Apple Development: Jane Doe"},
      {"code signature, non-ASCII",
       testing::codeSigningCms("Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
                               "ez",
                               "N\xC3\xBA\xC3\xB1"
                               "ez"),
       "N\xC3\xBA\xC3\xB1"
       "ez"},
      {"code signature, BER with indefinite lengths",
       testing::codeSigningCms("Example Co.", "Example", CmsEncoding::berStreamed), "Example"},
      {"signer named by its key identifier", testing::codeSigningCms("Keyed", "Keyed Signer", CmsEncoding::der, true),
       "Keyed Signer"},
      {"profile, DER", testing::signedCms("attached content"), "Throwaway Profile Signer"},
      {"profile, BER with the content in segments",
       testing::signedCms(std::string(5000, 'x') + "end", CmsEncoding::berStreamed), "Throwaway Profile Signer"},
      {"detached", testing::detachedCms("left out"), "Throwaway Profile Signer"},
  };
  // Appended at the end, so the index used in the next check stays valid.
  for (auto& [what, cms] : realBlobs()) cases.push_back({what, cms, std::nullopt});
  // Case 3 must really start with a SEQUENCE of indefinite length (30 80). If the builder wrote
  // DER instead, the BER path would go untested without anyone noticing.
  ASSERT_EQ(cases[3].cms.substr(0, 2), "\x30\x80");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OpenSslReading expected = readWithOpenSsl(c.cms);
    // Guards against two readers that agree only because neither found a signer.
    ASSERT_TRUE(expected.subject);
    if (c.commonName) {
      EXPECT_EQ(expected.subject->commonName, c.commonName);
    }
    std::optional<CertificateSubject> subject = signerSubjectOfCms(bytesOf(c.cms));
    ASSERT_TRUE(subject);
    // Compares optionals, so an organisation missing from the certificate must be missing here too
    // and not come back as an empty string.
    EXPECT_EQ(subject->organization, expected.subject->organization);
    EXPECT_EQ(subject->commonName, expected.subject->commonName);
    std::optional<CmsSignedData> data = readCmsSignedData(bytesOf(c.cms));
    ASSERT_TRUE(data);
    // Checked before the content is read: the detached case must give no content at all.
    ASSERT_EQ(data->content.has_value(), expected.content.has_value());
    if (expected.content) {
      EXPECT_EQ(std::string(data->content->begin(), data->content->end()), *expected.content);
    }
  }
}

// A ContentInfo of signed data around `signedDataBody`, by hand, definite lengths.
std::string signedData(const std::string& signedDataBody) {
  const std::string signedDataOid = derElement(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02");
  // The type is followed by an explicit [0], tag A0, which wraps the SEQUENCE holding the body.
  return derElement(0x30, signedDataOid + derElement(0xA0, derElement(0x30, signedDataBody)));
}
// Differs from the signed-data type above only in its last byte, 01 instead of 02.
const std::string kDataType = derElement(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01");
// The first two fields of signed data: version 1 and an empty SET of digest algorithms.
const std::string kHeader = derElement(0x02, "\x01") + derElement(0x31, "");

// The segments "ab" and, one level deeper, "c" must join to "abc". Three elements are open by
// then, the [0] and two constructed octet strings, so three pairs of zero bytes close them. Those
// six bytes need an explicit length, as the literal would otherwise end at its first zero.
TEST(CmsSignedData, JoinsContentSegmentsAndSkipsWhatItDoesNotRead) {
  // Segments nested in segments, as BER allows; an attribute certificate ([1]) among the certificates.
  const std::string segmented = std::string(
                                    "\xA0\x80\x24\x80\x04\x02"
                                    "ab"
                                    "\x24\x80\x04\x01"
                                    "c") +
                                std::string("\x00\x00\x00\x00\x00\x00", 6);
  const std::string cms =
      signedData(kHeader + derElement(0x30, kDataType + segmented) +
                 derElement(0xA0, derElement(0xA1, "attribute certificate")) + derElement(0x31, ""));
  // Bytes after the outer element are ignored and are not an error.
  std::optional<CmsSignedData> data = readCmsSignedData(bytesOf(cms + "trailing bytes"));
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->contentIsData);
  ASSERT_TRUE(data->content);
  EXPECT_EQ(std::string(data->content->begin(), data->content->end()), "abc");
  // The attribute certificate is skipped and does not appear as a certificate.
  EXPECT_TRUE(data->certificates.empty());
  EXPECT_TRUE(data->signers.empty());
  // Well-formed signed data without signers simply has no subject.
  EXPECT_FALSE(signerSubjectOfCms(bytesOf(cms)));

  // BER may write a tag number below 31 in the long form, as OpenSSL reads it: 0x3F 0x11 is a SET, 0xBF 0x00 a [0].
  const std::string longForm = signedData(derElement(0x02, "\x01") + std::string("\x3F\x11\x00", 3) +
                                          derElement(0x30, kDataType + std::string("\xBF\x00\x04\x04\x02xy", 7)) +
                                          std::string("\x3F\x11\x00", 3));
  // The [0] has length 4 and holds one octet string, 04 02 and the two letters, so the content is
  // "xy".
  std::optional<CmsSignedData> longData = readCmsSignedData(bytesOf(longForm));
  ASSERT_TRUE(longData);
  ASSERT_TRUE(longData->content);
  EXPECT_EQ(std::string(longData->content->begin(), longData->content->end()), "xy");

  // Another type of ContentInfo is not signed data.
  EXPECT_FALSE(readCmsSignedData(bytesOf(derElement(0x30, kDataType + derElement(0xA0, derElement(0x04, "x"))))));
}

// Each input must make the reader throw, while signerSubjectOfCms reports the same damage as no
// subject.
TEST(CmsSignedData, DamageIsAFormatError) {
  // Forty open SEQUENCEs of indefinite length. The case adds 80 zero bytes, exactly the forty end
  // markers they need, so the nesting is properly closed and only too deep.
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "\x30\x80";
  // After its version, the signer info has a [5] where an issuer with serial number or a [0] key
  // identifier belongs.
  const std::string unknownSigner =
      signedData(kHeader + derElement(0x30, kDataType) +
                 derElement(0x31, derElement(0x30, derElement(0x02, "\x01") + derElement(0x85, "x"))));
  // The [0] holds a UTF8String, tag 0C, in place of an octet string.
  const std::string contentNotOctets = signedData(
      kHeader + derElement(0x30, kDataType + derElement(0xA0, derElement(0x0C, "text"))) + derElement(0x31, ""));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Inputs with zero bytes carry an explicit size. The over-wide length is written in nine bytes
  // but amounts to 1, and one byte does follow, so it is the width of the field that is refused.
  // The next case claims 0x7FFFFFFF bytes where a single one is left.
  const Case cases[] = {
      {"empty", ""},
      {"nested past the bound", deep + std::string(80, '\0')},
      {"a primitive element of indefinite length", std::string("\x30\x80\x04\x80\x00\x00\x00\x00", 8)},
      {"an over-wide length", std::string("\x30\x89\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00", 12)},
      {"a length past the end", std::string("\x30\x84\x7F\xFF\xFF\xFF\x00", 7)},
      {"a length past what a file can hold", std::string("\x30\x88\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 11)},
      {"no end-of-contents", std::string("\x30\x80\x06\x01\x2A", 5)},
      {"an over-long tag number", std::string("\x3F\xFF\xFF\xFF\xFF\x01\x00", 7)},
      {"a signer identifier of no known kind", unknownSigner},
      {"content that is not an OCTET STRING", contentNotOctets},
      {"cut short", testing::signedCms("content").substr(0, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(readCmsSignedData(bytesOf(c.bytes)), FormatError);
    EXPECT_FALSE(signerSubjectOfCms(bytesOf(c.bytes)));
  }
  // The certificate's inner SEQUENCE ends after one INTEGER, before any names could be read.
  EXPECT_THROW(readCertificateNames(bytesOf(derElement(0x30, derElement(0x30, derElement(0x02, "\x01"))))),
               FormatError);
}

}  // namespace
}  // namespace feedsmith
