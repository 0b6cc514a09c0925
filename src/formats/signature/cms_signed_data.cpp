// Walking CMS signed data to the parts the signature readers use; see cms_signed_data.h.
#include "formats/signature/cms_signed_data.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "util/errors.h"

namespace feedsmith {
namespace {

constexpr std::uint8_t kTagBoolean = 0x01;
constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagOctetString = 0x04;
constexpr std::uint8_t kTagObjectIdentifier = 0x06;
constexpr std::uint8_t kConstructed = 0x20;
constexpr std::uint8_t kTagSequence = 0x30;
constexpr std::uint8_t kTagSet = 0x31;
constexpr std::uint8_t kTagContext0 = 0xA0;  // [0], constructed
constexpr std::uint8_t kTagContext1 = 0xA1;
constexpr std::uint8_t kTagContext3 = 0xA3;
constexpr std::uint8_t kTagKeyIdentifier = 0x80;  // [0] IMPLICIT, primitive

// 1.2.840.113549.1.7.2 and .1, and 2.5.29.14, as their content octets.
constexpr std::uint8_t kSignedDataOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr std::uint8_t kDataOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
constexpr std::uint8_t kSubjectKeyIdentifierOid[] = {0x55, 0x1D, 0x0E};

// Indefinite lengths nest one level per element; real signatures nest about ten deep.
constexpr unsigned kMaxDepth = 32;

struct Element {
  std::uint8_t tag = 0;  // the identifier octet (see readIdentifier)
  Bytes content;         // between the header and the end, or the end-of-contents octets
  Bytes whole;           // header, content and end-of-contents octets
};

// The identifier of the next element as one octet. BER may write a tag number below 31 in the
// high-tag form too (0x3F 0x11 is a SET), and OpenSSL's decoder reads it so: such a number is
// given in the low bits as if written short. A number of 31 or more, which nothing we read
// uses, keeps 0x1F there.
std::uint8_t readIdentifier(ByteReader& r) {
  const std::uint8_t first = r.u8();
  if ((first & 0x1F) != 0x1F) return first;
  std::uint32_t number = 0;
  for (int octets = 1;; ++octets) {
    if (octets == 5) throw FormatError("a CMS tag number is over-long");
    const std::uint8_t next = r.u8();
    number = (number << 7) | (next & 0x7F);
    if ((next & 0x80) == 0) break;
  }
  return static_cast<std::uint8_t>((first & 0xE0) | (number < 0x1F ? number : 0x1F));
}

// The next element in `r`, of definite or (when constructed) indefinite length.
Element readElement(ByteReader& r, unsigned depth = 0) {
  if (depth > kMaxDepth) throw FormatError("the CMS data nests too deeply");
  const std::size_t start = r.position();
  Element e;
  e.tag = readIdentifier(r);
  const std::uint8_t first = r.u8();
  if (first == 0x80) {
    if ((e.tag & kConstructed) == 0) throw FormatError("a primitive CMS element has an indefinite length");
    const std::size_t from = r.position();
    // Each element read takes at least two bytes, so this ends within the data.
    while (!(r.remaining() >= 2 && r.data()[r.position()] == 0 && r.data()[r.position() + 1] == 0))
      readElement(r, depth + 1);
    e.content = r.data().subspan(from, r.position() - from);
    r.skip(2);
  } else {
    std::uint64_t length = first;
    if (first > 0x80) {
      const unsigned width = first & 0x7F;
      // BER allows leading zero octets; past eight the length cannot be held.
      if (width > 8) throw FormatError("a CMS length is over-wide");
      length = r.uintBE(width);
    }
    e.content = r.bytes(length);  // FormatError when it passes the enclosing element's end
  }
  e.whole = r.data().subspan(start, r.position() - start);
  return e;
}

// Whether an element tagged `actual` is read as one tagged `expected`. Like OpenSSL's decoder, a
// SEQUENCE, SET or tagged element is taken with its constructed bit clear too: its content is read as
// elements either way.
bool hasTag(std::uint8_t actual, std::uint8_t expected) {
  return actual == expected || ((expected & kConstructed) != 0 && actual == (expected & ~kConstructed));
}

Element expect(ByteReader& r, std::uint8_t tag, const char* what) {
  if (r.atEnd()) throw FormatError(std::string("the CMS data has no ") + what);
  Element e = readElement(r);
  if (!hasTag(e.tag, tag)) throw FormatError(std::string("the CMS data's ") + what + " has an unexpected type");
  return e;
}

// The next element when it has `tag`; nothing (and nothing read) otherwise.
std::optional<Element> optionalElement(ByteReader& r, std::uint8_t tag) {
  if (r.atEnd()) return std::nullopt;
  ByteReader ahead = r;
  if (!hasTag(readIdentifier(ahead), tag)) return std::nullopt;
  return readElement(r);
}

bool equals(Bytes bytes, Bytes expected) {
  return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
}

// The octets of a string element with the primitive tag `tag`, joined from its segments when BER splits it
// (the constructed form). As in OpenSSL's decoder, a segment's own tag is not checked: a primitive one
// gives its content, a constructed one its segments.
void appendSegments(const Element& e, std::vector<std::uint8_t>& out, unsigned depth) {
  if ((e.tag & kConstructed) == 0) {
    out.insert(out.end(), e.content.begin(), e.content.end());
    return;
  }
  if (depth > kMaxDepth) throw FormatError("the CMS data nests too deeply");
  ByteReader segments(e.content);
  while (!segments.atEnd()) appendSegments(readElement(segments), out, depth + 1);
}

void appendOctets(const Element& e, std::uint8_t tag, std::vector<std::uint8_t>& out) {
  if (e.tag != tag && e.tag != (tag | kConstructed)) throw FormatError("a CMS string has an unexpected type");
  appendSegments(e, out, 0);
}

std::vector<std::uint8_t> octetsOf(const Element& e, std::uint8_t tag) {
  std::vector<std::uint8_t> out;
  appendOctets(e, tag, out);
  return out;
}

CmsSignerIdentifier readSignerIdentifier(Bytes signerInfo) {
  ByteReader r(signerInfo);
  expect(r, kTagInteger, "signer version");
  if (r.atEnd()) throw FormatError("the CMS data has no signer identifier");
  const Element sid = readElement(r);
  CmsSignerIdentifier signer;
  if (hasTag(sid.tag, kTagSequence)) {
    ByteReader issuerAndSerial(sid.content);
    signer.issuer = expect(issuerAndSerial, kTagSequence, "signer's issuer").whole;
    signer.serialNumber = expect(issuerAndSerial, kTagInteger, "signer's serial number").content;
  } else if (sid.tag == kTagKeyIdentifier || sid.tag == (kTagKeyIdentifier | kConstructed)) {
    signer.subjectKeyIdentifier = octetsOf(sid, kTagKeyIdentifier);
  } else {
    throw FormatError("the CMS signer identifier is of an unknown kind");
  }
  return signer;
}

// The key identifier in a certificate's extensions (the content of a [3] element), when there is one.
std::optional<std::vector<std::uint8_t>> subjectKeyIdentifier(Bytes extensions) {
  ByteReader outer(extensions);
  ByteReader list(expect(outer, kTagSequence, "certificate's extensions").content);
  while (!list.atEnd()) {
    ByteReader extension(expect(list, kTagSequence, "certificate extension").content);
    if (!equals(expect(extension, kTagObjectIdentifier, "extension's identifier").content, kSubjectKeyIdentifierOid))
      continue;
    optionalElement(extension, kTagBoolean);  // critical
    ByteReader value(expect(extension, kTagOctetString, "extension's value").content);
    return octetsOf(readElement(value), kTagOctetString);
  }
  return std::nullopt;
}

}  // namespace

std::optional<CmsSignedData> readCmsSignedData(Bytes bytes) {
  ByteReader top(bytes);
  ByteReader info(expect(top, kTagSequence, "content info").content);
  if (!equals(expect(info, kTagObjectIdentifier, "content type").content, kSignedDataOid)) return std::nullopt;
  ByteReader explicitContent(expect(info, kTagContext0, "signed data").content);
  ByteReader signedData(expect(explicitContent, kTagSequence, "signed data").content);
  expect(signedData, kTagInteger, "version");
  expect(signedData, kTagSet, "digest algorithms");

  CmsSignedData data;
  ByteReader encapsulated(expect(signedData, kTagSequence, "encapsulated content").content);
  data.contentIsData = equals(expect(encapsulated, kTagObjectIdentifier, "content type").content, kDataOid);
  if (std::optional<Element> wrapped = optionalElement(encapsulated, kTagContext0)) {
    ByteReader content(wrapped->content);
    if (content.atEnd()) throw FormatError("the CMS data has an empty content");
    data.content = octetsOf(readElement(content), kTagOctetString);
  }

  if (std::optional<Element> certificates = optionalElement(signedData, kTagContext0)) {
    ByteReader list(certificates->content);
    while (!list.atEnd()) {
      Element certificate = readElement(list);
      // The other choices (attribute and other certificates) are not X.509 certificates.
      if (hasTag(certificate.tag, kTagSequence)) data.certificates.push_back(certificate.whole);
    }
  }
  optionalElement(signedData, kTagContext1);  // revocation lists
  ByteReader signers(expect(signedData, kTagSet, "signer infos").content);
  while (!signers.atEnd())
    data.signers.push_back(readSignerIdentifier(expect(signers, kTagSequence, "signer info").content));
  return data;
}

CmsCertificateNames readCertificateNames(Bytes certificate) {
  ByteReader top(certificate);
  ByteReader signedCertificate(expect(top, kTagSequence, "certificate").content);
  ByteReader body(expect(signedCertificate, kTagSequence, "certificate body").content);
  optionalElement(body, kTagContext0);  // version
  CmsCertificateNames names;
  names.serialNumber = expect(body, kTagInteger, "certificate's serial number").content;
  expect(body, kTagSequence, "certificate's signature algorithm");
  names.issuer = expect(body, kTagSequence, "certificate's issuer").whole;
  expect(body, kTagSequence, "certificate's validity");
  names.subject = expect(body, kTagSequence, "certificate's subject").whole;
  expect(body, kTagSequence, "certificate's public key");
  // The unique identifiers ([1], [2]) may come before the extensions ([3]).
  while (!body.atEnd()) {
    const Element e = readElement(body);
    if (hasTag(e.tag, kTagContext3)) names.subjectKeyIdentifier = subjectKeyIdentifier(e.content);
  }
  return names;
}

std::optional<NameValue> findNameValue(Bytes name, Bytes oid) {
  ByteReader top(name);
  ByteReader attributes(expect(top, kTagSequence, "name").content);
  while (!attributes.atEnd()) {
    // Each relative name is a SET of one or more attributes.
    ByteReader relative(expect(attributes, kTagSet, "relative name").content);
    while (!relative.atEnd()) {
      ByteReader attribute(expect(relative, kTagSequence, "name attribute").content);
      if (!equals(expect(attribute, kTagObjectIdentifier, "attribute type").content, oid)) continue;
      if (attribute.atEnd()) throw FormatError("the CMS data has a name attribute without a value");
      const Element value = readElement(attribute);
      NameValue found;
      if ((value.tag & 0xC0) == 0) found.type = value.tag & 0x1F;
      appendSegments(value, found.octets, 0);
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace feedsmith
