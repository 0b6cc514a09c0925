// The developer's name: the sources in their order (profile, requirement text, App Store metadata, signing
// certificate), the cleaning and the greedy pattern of the requirement text.
#include "import/developer_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "bundle/application.h"
#include "bundle/unzip.h"
#include "fixtures/ipa_builder.h"
#include "fixtures/macho_builder.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;

// Each source is written only when given, into a package that is unpacked as an import does.
struct Package {
  // All four fields share one type and the test table fills them by position, so reordering them
  // would compile and silently swap the sources. Fields left out of an initialiser hold nothing.
  std::optional<std::string> profileTeam;
  std::optional<std::string> requirementSet;  // the designated requirement's set
  std::optional<std::string> artistName;      // iTunesMetadata.plist at the archive's root
  // An empty string differs from nothing here: it still makes resolveFromPackage sign the
  // executable, with an empty CMS body, which is how the ad-hoc case is made.
  std::optional<std::string> cms;             // the signature's CMS blob body
};

// Builds the archive, unpacks it, opens the bundle and only then asks for the name, so the
// resolver sees files laid out by the real unpacking. What it can learn of the metadata outside
// the bundle it must reach through the opened application, its only argument.
std::string resolveFromPackage(const Package& package) {
  testing::IpaContents ipa;
  ipa.app = testing::minimalBundle("com.example.app", "App");
  if (package.profileTeam)
    ipa.app.profile = testing::provisioningProfile(testing::profileContent(*package.profileTeam));
  // Either source needs a signed executable, and both travel in the same signature. With neither,
  // the executable that minimalBundle made stays as it is.
  if (package.requirementSet || package.cms) {
    testing::SliceLayout slice;
    // A package with only a CMS blob passes an empty requirement set. The signature has to be
    // assigned before the next line reaches into it.
    slice.signature = testing::signedWith(PlistDictionary{}, package.requirementSet.value_or(""));
    // Copied as an optional, so that a missing CMS blob and an empty one stay distinct.
    slice.signature->cms = package.cms;
    ipa.app.executable = testing::buildThinMachO(slice);
  }
  // Tests presence, not content: an artistName of "" still writes the metadata file, and the
  // resolver itself has to pass over the empty name.
  if (package.artistName) {
    PlistDictionary metadata = testing::plistDict(
        {{"artistName", PlistValue{*package.artistName}}, {"itemName", PlistValue{std::string("App")}}});
    ipa.extraEntries.push_back(
        testing::ZipEntry("iTunesMetadata.plist", testing::encodePlist(metadata, testing::PlistFormat::xml)));
  }
  testing::TestDir dir;
  testing::writeIpa(dir / "in.ipa", ipa);
  fs::create_directory(dir / "out");
  std::optional<SLWApplication> app = SLWApplication::open(unzipAppBundle(dir / "in.ipa", dir / "out"));
  // Throws because gtest's ASSERT macros cannot be used in a function that returns a value; the
  // exception fails the calling test.
  if (!app) throw std::runtime_error("the package's bundle cannot be opened");
  // The unpacked files live in `dir`, which is removed on return, so the name has to be resolved
  // here and not from an application handed to the caller.
  return resolveDeveloperName(*app);
}

// The rows take sources away from the top, and each source in the first row names somebody
// different (Example Team, Jane Doe, Artist, Example Co.,Ltd), so the result shows which one
// answered. "Unknown Developer" is the answer when none does.
TEST(DeveloperName, SourcesAreAskedInOrderUntilOneNamesTheDeveloper) {
  // Carries a certificate's common name, from which the pattern takes "Jane Doe".
  const std::string distribution = testing::designatedRequirementSet(
      testing::distributionRequirement("com.example.app", "iPhone Distribution: Jane Doe (AB12CD34EF)"));
  // Gives the pattern no common name to match, so the search moves on to the metadata.
  const std::string appStore = testing::designatedRequirementSet(testing::appStoreRequirement("com.example.app"));
  const std::string developerId =
      testing::designatedRequirementSet(testing::developerIdRequirement("com.example.app", "2H4KBF436B"));
  // Names Apple and not the developer. Paired with the App Store requirement and no metadata, it
  // must give "Unknown Developer", not "Apple Inc.".
  const std::string appleSigned = testing::codeSigningCms("Apple Inc.", "Apple iPhone OS Application Signing");
  const std::string organisation = testing::codeSigningCms("Example Co.,Ltd", "iPhone Distribution: Example Co.,Ltd");

  struct Case {
    const char* what;
    Package package;
    const char* expected;
  };
  const Case cases[] = {
      {"profile, whatever else there is", {"Example Team", distribution, "Artist", organisation}, "Example Team"},
      {"certificate pattern before metadata and certificate",
       {std::nullopt, distribution, "Artist", organisation},
       "Jane Doe"},
      {"App Store copy: metadata", {std::nullopt, appStore, "Example Games Ltd", appleSigned}, "Example Games Ltd"},
      {"empty artistName is no name", {std::nullopt, developerId, "", organisation}, "Example Co.,Ltd"},
      {"CMS organisation (Developer ID names only the team)",
       {std::nullopt, developerId, std::nullopt,
        testing::codeSigningCms("Deno Land Inc.", "Developer ID Application: Deno Land Inc. (2H4KBF436B)")},
       "Deno Land Inc."},
      {"CMS common name without organisation",
       {std::nullopt, std::nullopt, std::nullopt,
        testing::codeSigningCms(std::nullopt, "iPhone Distribution: Timothy Shi")},
       "Timothy Shi"},
      {"common name without organisation, team identifier dropped",
       {std::nullopt, std::nullopt, std::nullopt,
        testing::codeSigningCms(std::nullopt, "iPhone Distribution: Example Co.,Ltd (AB12CD34EF)")},
       "Example Co.,Ltd"},
      {"Apple's certificate", {std::nullopt, appStore, std::nullopt, appleSigned}, "Unknown Developer"},
      {"Apple's organisation with a kind in the common name",
       {std::nullopt, std::nullopt, std::nullopt,
        testing::codeSigningCms("Apple Inc.", "iPhone Distribution: Apple Inc.")},
       "Unknown Developer"},
      {"ad-hoc signature: an empty CMS wrapper", {std::nullopt, std::nullopt, std::nullopt, ""}, "Unknown Developer"},
      {"nothing signed", {}, "Unknown Developer"},
  };
  // Each row gets a package and folder of its own, so no source leaks from one row into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolveFromPackage(c.package), c.expected);
  }
}

// An empty result means that no name was found. The pattern needs "subject.CN-" with its hyphen,
// so the text with "subject.CN] =" gives nothing, and so does a name with no " (" after it. In the
// row with "or certificate", the closing ")" at the very end does no harm: the last " (" is still
// the one before TEAMID1234, which leaves "Example Inc".
TEST(DeveloperName, CertificateNamePatternOnCleanedText) {
  const std::pair<const char*, const char*> cases[] = {
      {"designated => identifier \"com.x\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Distribution: Jane Doe (AB12CD34EF)\"] and certificate 1[field.1.2.840] exists",
       "Jane Doe"},
      {"subject.CN-Distribution: Jane Doe (AB12CD34EF)", "Jane Doe"},
      // Designated requirements as the decompiler writes them for each kind of signature.
      {"designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Development: Jane Doe (AB12CD34EF)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */",
       "Jane Doe"},
      {"designated => identifier \"org.example.Caf\xc3\xa9\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"iPhone Developer: Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z (E6L876QFM6)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */",
       "Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z"},
      {"designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Distribution: Example Inc (TEAMID1234)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */",
       "Example Inc"},
      {"designated => anchor apple generic and identifier \"com.example.app\" and (certificate "
       "leaf[subject.CN-\"Apple Distribution: Example Inc (TEAMID1234)\"] or certificate "
       "leaf[field.1.2.840.113635.100.6.1.9] /* exists */)",
       "Example Inc"},
      {"designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Development: Jane Doe (AB12CD34EF)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */\nlibrary => identifier \"com.example.kit\"",
       "Jane Doe"},
      // App Store and Developer ID signatures name no common name.
      {"designated => anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.3] /* exists */ and "
       "identifier \"com.example.app\"",
       ""},
      {"designated => identifier \"sentry-cli-Darwin-universal\" and anchor apple generic and certificate "
       "1[field.1.2.840.113635.100.6.2.6] /* exists */ and certificate leaf[field.1.2.840.113635.100.6.1.13] /* "
       "exists */ and certificate leaf[subject.OU-\"97JCY7859U\"]",
       ""},
      // Greedy: the name runs to the last " (" that still has a ")" after it.
      {"subject.CN-X: Jane Doe (AB12) and (Q)", "Jane Doe (AB12) and"},
      {"leaf[subject.CN] = \"Apple Development: Jane Doe (AB12CD34EF)\"", ""},
      {"subject.CN-\"Apple Development: Jane Doe\"", ""},
      {"", ""},
  };
  for (auto [text, expected] : cases) {
    SCOPED_TRACE(text);
    // The text is cleaned before matching, so a row's expectation rests on both functions. In the
    // row with a "library" line, cleaning joins the two lines into one, and the name still ends at
    // "(AB12CD34EF" because no later " (" follows.
    EXPECT_EQ(developerNameFromRequirements(cleanRequirementText(text)), expected);
  }
}

// Digits survive as well, as "Jane Doe (AB12) and" in the test above shows.
TEST(DeveloperName, CleaningKeepsLettersPunctuationAndSpacesOnly) {
  // Symbols are dropped with nothing put in their place, so the spaces on both sides remain: "a =
  // b" becomes "a", two spaces, "b".
  EXPECT_EQ(cleanRequirementText("a = b <c> | $d ^ ~e + f"), "a  b c  d  e  f");
  // Comes back unchanged, tab and accented letters included. The "e" is written \x65 because a
  // plain e after \xB1 would be read as another digit of that escape.
  EXPECT_EQ(cleanRequirementText("Jos\xC3\xA9\tN\xC3\xBA\xC3\xB1\x65z (X)-\"/:*"),
            "Jos\xC3\xA9\tN\xC3\xBA\xC3\xB1\x65z (X)-\"/:*");
  // A line break inside the name joins its halves.
  EXPECT_EQ(developerNameFromRequirements(cleanRequirementText("subject.CN-\"Apple Development: Ja\nne Doe (AB12)\"")),
            "Jane Doe");
  // Control characters vanish without leaving a space. The literal is split so that the "b" is not
  // taken into the \x7f escape.
  EXPECT_EQ(cleanRequirementText("a\r\n\x01\x7f"
                                 "b"),
            "ab");
}

}  // namespace
}  // namespace feedsmith
