// The developer's name: the profile's team name, else the signer's common name.
//
// An App Store or ad-hoc build has no profile, but its requirement text names
// the leaf certificate, whose common name reads "<kind>: <Name> (<team>)". The
// text is first cleaned of symbols and control characters (line breaks
// included), then searched with a greedy, unanchored pattern.
//
// Where that finds nothing, two more sources often know the name, asked only
// then: the artistName of the package's iTunesMetadata.plist (App Store copies,
// whose requirement names no developer), then the signing certificate itself
// (Developer ID requirements name only the team identifier, and certificates
// made before team identifiers appeared in common names have none to match).
#include "import/developer_name.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "bundle/application.h"
#include "formats/signature/signer_certificate.h"
#include "source/placeholder_texts.h"
#include "util/unicode.h"

namespace feedsmith {

namespace {

// App Store copies are re-signed by Apple: its name is never the developer's.
constexpr std::string_view kAppleOrganization = "Apple Inc.";

// "subject.CN-<kind>: <Name> (<team>)". The kind and the team may hold any character,
// line breaks included ((?s:...)); the captured name may not, so it never runs across lines.
constexpr const char* kCertificateNamePattern = R"(subject\.CN-(?s:.+): ([^\r\n]+) \((?s:.+)\))";

// Bounds the backtracking of the three greedy repetitions on hostile text.
constexpr uint32_t kMatchLimit = 1'000'000;

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

const pcre2_code* certificateNamePattern() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return std::unique_ptr<pcre2_code, CodeDeleter>(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCertificateNamePattern),
                                                                  PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_NO_UTF_CHECK,
                                                                  &error, &offset, nullptr));
  }();
  return code.get();
}

// The certificate's organisation, else the name after the certificate kind in
// its common name; empty for Apple's own certificates and when neither says.
std::string developerNameFromCertificate(const CertificateSubject& subject) {
  if (subject.organization == kAppleOrganization) return {};
  if (subject.organization && !subject.organization->empty()) return *subject.organization;
  if (!subject.commonName) return {};
  // "iPhone Distribution: Example Co.,Ltd" -> "Example Co.,Ltd"; Apple's own certificates have no kind.
  const std::string& commonName = *subject.commonName;
  const std::size_t colon = commonName.find(": ");
  if (colon == std::string::npos) return {};
  std::string name = commonName.substr(colon + 2);
  // Newer common names end in the team identifier, which is not part of the name.
  constexpr std::size_t kTeamSuffix = 13;  // " (" + ten letters and digits + ")"
  if (name.size() > kTeamSuffix && name.ends_with(")") && name.compare(name.size() - kTeamSuffix, 2, " (") == 0 &&
      std::all_of(name.end() - 11, name.end() - 1,
                  [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
    name.resize(name.size() - kTeamSuffix);
  return name;
}

}  // namespace

std::string cleanRequirementText(std::string_view text) {
  std::u32string kept;
  for (char32_t c : unicode::decode(text)) {
    if (unicode::isLetterMarkOrNumber(c) || unicode::isPunctuation(c) || unicode::isSpaceSeparator(c) || c == U'\t')
      kept.push_back(c);
  }
  return unicode::encode(kept);
}

std::string developerNameFromRequirements(std::string_view cleanedText) {
  const pcre2_code* code = certificateNamePattern();
  if (code == nullptr) return {};
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, kMatchLimit);
  pcre2_set_depth_limit(context, kMatchLimit);
  std::string name;
  int rc =
      pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(cleanedText.data()), cleanedText.size(), 0, 0, match, context);
  if (rc >= 2) {
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    name.assign(cleanedText.substr(ovector[2], ovector[3] - ovector[2]));
  }
  pcre2_match_context_free(context);
  pcre2_match_data_free(match);
  return name;
}

std::string resolveDeveloperName(const SLWApplication& application) {
  if (auto profile = application.provisioningProfile()) return profile->teamName;

  const std::filesystem::path bundle = application.bundlePath().lexically_normal();
  std::string name = developerNameFromRequirements(cleanRequirementText(codeSigningRequirements(bundle)));
  if (!name.empty()) return name;

  if (std::optional<PlistDictionary> metadata = iTunesMetadata(bundle)) {
    std::optional<std::string> artist = metadata->string("artistName");
    if (artist && !artist->empty()) return *artist;
  }
  if (std::optional<CertificateSubject> subject = codeSigningSubject(bundle)) {
    name = developerNameFromCertificate(*subject);
    if (!name.empty()) return name;
  }
  return kUnknownDeveloper;
}

}  // namespace feedsmith
