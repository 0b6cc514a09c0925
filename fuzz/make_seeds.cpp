// Writes the seed corpus of every fuzz target into the build tree.
//
//   make_seeds OUT
//
// OUT/<target>/ receives a few well-formed inputs made by the test fixture
// builders, so that a fuzzer starts from bytes that reach deep into each
// reader instead of spending its time on magics and headers, plus a few
// damaged ones that lead straight to the readers' refusals. When the shared
// fixtures are there, the small real package goes in too, and the executable,
// profile, Info.plist and signature blobs inside it go to the targets that
// read them. Seeds are generated, never committed; only crash reproducers are.
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "fixtures/asset_catalog_builder.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"
#include "fixtures/ipa_builder.h"
#include "fixtures/macho_builder.h"
#include "fixtures/plist_builder.h"
#include "fixtures/profile_builder.h"
#include "fixtures/test_dir.h"
#include "fixtures/zip_writer.h"
#include "formats/signature/embedded_signature.h"
#include "formats/signature/macho.h"
#include "source/document.h"
#include "source/records.h"
#include "util/byte_source.h"

namespace fs = std::filesystem;
using namespace feedsmith;
using namespace feedsmith::testing;

namespace {

// developmentRequirements puts this signer name into the designated requirement. The team in its
// brackets is the one that sampleEntitlements and signedExecutable use, so change all of them
// together.
constexpr const char* kJaneDoe = "Apple Development: Jane Doe (AB12CD34EF)";
// Real inputs larger than this would slow every fuzzing run down; they are replayed instead.
constexpr std::size_t kMaxRealSeedBytes = 256 * 1024;

// One instance is created in main and passed by reference to every seed function, which calls it
// like a function. That way the root folder is set once and the count adds up over the whole run.
// The function object takes the fuzz target's name as the folder, then the file name, then the
// bytes.
struct SeedWriter {
  fs::path root;
  // Counts finished writes, not distinct files: writing the same target and name twice leaves one
  // file but adds two.
  std::size_t written = 0;

  void operator()(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::path folder = root / target;
    // Does nothing when the folder exists, so it can run before each seed. If the folder cannot be
    // made it throws, and main reports that.
    fs::create_directories(folder);
    // Binary mode keeps the bytes as they are on platforms that translate line breaks. Truncation
    // lets a second run replace a seed of the same name, but a seed whose name is no longer
    // generated stays in the folder.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the stream's fail bit, so it ends up here as well as a failed write.
    if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
    ++written;
  }
};

// The std::string is spelled out because a bare C string is a pointer, which C++ can also convert
// to bool. The text ends at its first NUL byte.
PlistValue text(const char* value) { return PlistValue{std::string(value)}; }

// The same dictionary feeds the Mach-O, DER and XML entitlement seeds, so its values reach the
// readers through each encoding. It mixes strings, booleans, arrays, an integer and a nested
// dictionary; data and negative numbers are added in derSeeds.
PlistDictionary sampleEntitlements() {
  return plistDict({
      {"application-identifier", text("AB12CD34EF.com.example.notes")},
      {"com.apple.developer.team-identifier", text("AB12CD34EF")},
      {"get-task-allow", PlistValue{true}},
      {"keychain-access-groups", plistArray({text("AB12CD34EF.com.example.notes")})},
      {"com.apple.developer.icloud-container-environment", text("Development")},
      {"com.apple.developer.ubiquity-kvstore-identifier", text("AB12CD34EF.*")},
      {"com.apple.developer.nfc.readersession.formats", plistArray({text("NDEF"), text("TAG")})},
      {"com.apple.developer.associated-domains", plistArray({text("applinks:example.com")})},
      {"aps-environment", text("development")},
      {"com.example.count", PlistValue{std::int64_t{42}}},
      {"com.example.nested", PlistValue{plistDict({{"inner", PlistValue{false}}})}},
  });
}

// Wraps the single development expression in a requirement set. The result serves both as a part
// of signed executables and, in requirementSeeds, as a seed of its own.
std::string developmentRequirements() {
  return designatedRequirementSet(developmentRequirement("com.example.notes", kJaneDoe));
}

std::string signedExecutable() {
  SliceLayout slice;
  slice.signature = signedWith(sampleEntitlements(), developmentRequirements());
  // The signature has to be assigned before this line, since the arrow reaches into the value set
  // just above.
  slice.signature->teamId = "AB12CD34EF";
  return buildThinMachO(slice);
}

// The default capacity of 256 is far above the number of entries described here. catalogueSeeds
// also passes 2, which is fewer than the three appearances and the four renditions, to get the
// branching form.
std::string catalogueWithAccentColour(std::size_t leafCapacity = 256) {
  CatalogDescription catalogue;
  // The renditions below refer to these facets by name, so the spellings must agree. Packages that
  // set NSAccentColorName rely on "AccentColor" too.
  catalogue.facets = {{"AccentColor", 20419}, {"Other", 4242}};
  catalogue.appearances = std::vector<std::pair<std::string, std::uint16_t>>{
      {"UIAppearanceAny", 0}, {"UIAppearanceDark", 1}, {"UIAppearanceLight", 4}};
  CatalogRenditionDescription any;
  any.facet = "AccentColor";
  any.components = {0.2, 0.4, 0.6, 1};
  // Copied only after the facet and components of the first rendition are filled in, so the facet
  // carries over and just the differences are set.
  CatalogRenditionDescription dark = any;
  dark.attributes = {{7, 1}};
  dark.components = {0.9, 0.8, 0.7, 1};
  // Copied from the plain rendition, not from the dark one, so it keeps the components 0.2, 0.4,
  // 0.6, 1 and differs only in its space and attribute.
  CatalogRenditionDescription p3 = any;
  p3.space = 3;
  p3.attributes = {{24, 1}};
  // Starts from an empty description, so nothing of the accent colour carries over. It has two
  // components where the others have four, which gives the reader a second length to handle.
  CatalogRenditionDescription grey;
  grey.facet = "Other";
  grey.space = 2;
  grey.components = {0.5, 1};
  catalogue.renditions = {any, dark, p3, grey};
  catalogue.leafCapacity = leafCapacity;
  return buildAssetCatalog(catalogue).bytes;
}

// ---- Packages ----------------------------------------------------------------

void archiveSeeds(SeedWriter& write) {
  // The base package: most of the variants below are copies of it with one thing changed. Whatever
  // is set here before the first copy is therefore in each of those variants as well.
  IpaContents plain;
  plain.app = minimalBundle("com.example.notes", "Notes");
  // The signature inside uses the bundle identifier com.example.notes, the same as the bundle, so
  // the package is consistent before a variant damages it.
  plain.app.executable = signedExecutable();
  plain.app.profile = provisioningProfile(profileContent("Example Team"));
  ExtensionContents share{"PlugIns/Share.appex", minimalBundle("com.example.notes.share", "Share")};
  plain.extensions.push_back(share);
  write("archive_fuzzer", "app-with-extension.ipa", ipaBytes(plain));

  // The same content as the base, but with an XML Info.plist and the archive layout of the macOS
  // Archive Utility.
  IpaContents finder = plain;
  finder.app.infoFormat = PlistFormat::xml;
  finder.archiveUtilityStyle = true;
  write("archive_fuzzer", "archive-utility.ipa", ipaBytes(finder));

  IpaContents accent;
  accent.app = minimalBundle("com.example.paint", "Paint");
  // The name has to match a facet of the catalogue assigned on the next line, otherwise a lookup
  // of the accent colour would find nothing.
  accent.app.info.set("NSAccentColorName", text("AccentColor"));
  accent.app.assetCatalog = catalogueWithAccentColour();
  // Leaves out the entries for folders, so a reader has to work out the bundle's structure from
  // the file paths alone.
  accent.directoryEntries = false;
  write("archive_fuzzer", "accent-colour.ipa", ipaBytes(accent));

  IpaContents stored = plain;
  stored.deflate = false;
  write("archive_fuzzer", "stored.ipa", ipaBytes(stored));

  write("archive_fuzzer", "example-app.ipa", ipaBytes(exampleIpaContents()));

  // A few hostile shapes, each one step past a check.
  IpaContents duplicate = plain;
  // The base package already has an entry with this path, so the archive ends up with two of the
  // same name.
  duplicate.extraEntries = {{"Payload/App.app/Info.plist", "second copy"}};
  write("archive_fuzzer", "duplicate-info.ipa", ipaBytes(duplicate));

  // Takes the entries before they are packed, so that a single header field can be falsified.
  // zipBytes then packs the altered list.
  std::vector<ZipEntry> lying = ipaEntries(plain);
  // Looks for the executable by its full path and declares 16 bytes for it, far fewer than it
  // inflates to. If the fixture's bundle or executable name changes, nothing matches and the seed
  // quietly becomes an ordinary package.
  for (ZipEntry& entry : lying)
    if (entry.name == "Payload/App.app/Notes") entry.declaredSize = 16;
  write("archive_fuzzer", "inflates-past-declared-size.ipa", zipBytes(lying));

  IpaContents linked;
  linked.app = minimalBundle("com.example.link", "Link");
  std::vector<ZipEntry> links = ipaEntries(linked);
  // In a zip archive the data of a symbolic link is its target, so the executable's bytes are
  // replaced by a path. As above, the entry is found by name, which comes from the "Link" passed
  // to minimalBundle.
  for (ZipEntry& entry : links) {
    if (entry.name == "Payload/App.app/Link") {
      entry.symlink = true;
      entry.data = "../../../../etc/passwd";
    }
  }
  write("archive_fuzzer", "executable-is-a-link.ipa", zipBytes(links));

  IpaContents escaping = plain;
  // The two parent steps cancel App.app and Payload, so the path resolves to "evil" at the top of
  // the archive, outside the Payload folder.
  escaping.extraEntries = {{"Payload/App.app/../../evil", "x"}};
  write("archive_fuzzer", "dot-dot-entry.ipa", ipaBytes(escaping));

  // Holds the whole package; the cut to half its length happens where it is used, here and in the
  // last spool seed. The half has no central directory, because zip keeps that at the end of the
  // file.
  std::string truncated = ipaBytes(plain);
  write("archive_fuzzer", "truncated.ipa", truncated.substr(0, truncated.size() / 2));

  // The spool's seeds: two bytes for the piece sizes (odd: the length announced), then the package, with a
  // resource whose data it leaves out.
  IpaContents resource = plain;
  ZipEntry art("Art.bin", std::string(5000, 'a'));
  // Stored without compression, so the 5000 bytes really take up room in the archive. Deflated, a
  // run of one letter would shrink to almost nothing and hardly be spread over several pieces.
  art.deflate = false;
  resource.app.files.push_back(art);
  write("spool_fuzzer", "resource.ipa", std::string("\x01\x07", 2) + ipaBytes(resource));
  IpaContents dotted = resource;
  // Gives the executable the same ending as the resource Art.bin, so the two cannot be told apart
  // by their extension.
  dotted.app.info.set("CFBundleExecutable", text("Notes.bin"));
  write("spool_fuzzer", "dotted-executable.ipa", std::string("\x02\x05", 2) + ipaBytes(dotted));
  IpaContents described = resource;
  described.archiveUtilityStyle = true;
  write("spool_fuzzer", "data-descriptors.ipa", std::string("\x03\x01", 2) + ipaBytes(described));
  // The explicit length of 2 is needed here: without it the leading zero byte would end the
  // literal and the prefix would be lost. The other spool seeds use the same form.
  write("spool_fuzzer", "truncated.ipa", std::string("\x00\x09", 2) + truncated.substr(0, truncated.size() / 2));
}

// ---- Executables and signatures ------------------------------------------------

void machoSeeds(SeedWriter& write) {
  write("macho_fuzzer", "thin-signed.macho", signedExecutable());

  // Only the DER form of the entitlements is filled in, so a reader that knows just the XML form
  // finds nothing to read.
  SliceLayout derOnly;
  derOnly.signature = SignatureLayout{};
  derOnly.signature->derEntitlements = entitlementsDer(sampleEntitlements());
  derOnly.signature->requirements = designatedRequirementSet(appStoreRequirement("com.example.notes"));
  derOnly.signature->cms = "";
  write("macho_fuzzer", "der-entitlements-only.macho", buildThinMachO(derOnly));

  // This slice has no signature and comes first in the universal file, so a reader has to go on to
  // the second slice to find one.
  SliceLayout unsignedSlice;
  unsignedSlice.arch = Arch::armv7;
  SliceLayout signedSlice;
  signedSlice.arch = Arch::arm64;
  signedSlice.signature = signedWith(sampleEntitlements(), developmentRequirements());
  signedSlice.signature->trailingBytes = 24;
  UniversalLayout universal;
  universal.slices = {unsignedSlice, signedSlice};
  // The value is an exponent: 6 means 2^6 = 64 bytes, where 16 KiB would be 14.
  universal.alignLog2 = 6;  // real files align slices to 16 KiB; a small alignment keeps the seed small
  write("macho_fuzzer", "universal.macho", buildUniversalMachO(universal));
  // Reuses the layout, so the two universal seeds hold the same slices and differ only in the
  // width of the header's fields.
  universal.fat64 = true;
  write("macho_fuzzer", "universal-64.macho", buildUniversalMachO(universal));

  SliceLayout x86;
  x86.arch = Arch::x86_64;
  x86.signature = signedWith(sampleEntitlements(),
                             designatedRequirementSet(developerIdRequirement("com.example.notes", "AB12CD34EF")));
  write("macho_fuzzer", "x86_64-developer-id.macho", buildThinMachO(x86));

  // Load commands are walked by adding each command's own size to the offset. With a size of zero
  // the walk would stay in place forever unless the reader refuses it, so this seed leads to that
  // check.
  SliceLayout zeroCommand = signedSlice;
  zeroCommand.zeroSizedLoadCommand = true;
  write("macho_fuzzer", "zero-sized-load-command.macho", buildThinMachO(zeroCommand));
}

void requirementSeeds(SeedWriter& write) {
  namespace m = match;
  write("requirements_fuzzer", "development.req", developmentRequirements());
  write("requirements_fuzzer", "distribution.req",
        designatedRequirementSet(
            distributionRequirement("com.example.notes", "Apple Distribution: Example (AB12CD34EF)")));
  write("requirements_fuzzer", "app-store.req", designatedRequirementSet(appStoreRequirement("com.example.notes")));
  // One set with entries under the keys 1, 3 and 4, so the reader has to walk the index instead of
  // handling a single entry. The anchor hash is 20 bytes long, the length of a SHA-1 digest.
  write("requirements_fuzzer", "several-kinds.req",
        requirementSet({{1, requirementBlob(req::anchorHash(req::kRoot, std::string(20, '\x11')))},
                        {3, requirementBlob(developerIdRequirement("com.example.notes", "AB12CD34EF"))},
                        {4, requirementBlob(req::namedAnchor("Apple"))}}));
  // Every other opcode and match operation, in one single requirement.
  write("requirements_fuzzer", "every-opcode.req",
        requirementBlob(req::allOf({
            req::orOf(req::always(), req::notOf(req::never())),
            req::cdHash(std::string(20, '\x22')),
            req::infoKeyValue("CFBundleVersion", "1"),
            req::infoKeyField("CFBundleName", m::beginsWith("No")),
            req::certField(req::kLeaf, "subject.O", m::contains("Example")),
            req::certField(1, "subject.OU", m::endsWith("EF")),
            req::trustedCert(req::kLeaf),
            req::trustedCerts(),
            req::certGeneric(1, "1.2.840.113635.100.6.2.1", m::exists()),
            req::certPolicy(req::kLeaf, "1.2.840.113635.100.5.1", m::absent()),
            req::certFieldDate(req::kLeaf, "1.2.840.113635.100.6.1.33", m::onOrAfter(600000000)),
            req::entitlementField("get-task-allow", m::equal("true")),
            req::entitlementField("com.example.level", m::lessOrEqual("3")),
            req::namedCode("com.example.helper"),
            req::platform(2),
            req::notarized(),
            req::legacyDeveloperId(),
            req::appleAnchor(),
            // Unknown opcodes an older reader steps over: one that counts as false, one that stands for what follows.
            req::opcode(0x80000099, std::string("unknown")),
            RequirementExpr{req::opcode(0x40000099, std::string("skipped")).code + req::always().code},
        })));
  // 32 negations inside one another exercise the limit on nesting and the recursion. Like the seed
  // before it, this is a bare requirement with no set around it.
  write("requirements_fuzzer", "nested-not.req", requirementBlob(req::nestedNot(32)));
}

void derSeeds(SeedWriter& write) {
  write("der_entitlements_fuzzer", "typical.der", entitlementsDer(sampleEntitlements()));
  // The smallest valid input: a dictionary without entries.
  write("der_entitlements_fuzzer", "empty.der", entitlementsDer(PlistDictionary{}));
  // Covers two kinds of value that sampleEntitlements lacks. DER integers are in two's complement,
  // so -5 is the single byte FB and its sign has to be taken from the top bit.
  write("der_entitlements_fuzzer", "data-value.der",
        entitlementsDer(plistDict({{"com.example.blob", PlistValue{PlistData{0, 1, 2, 0xFF}}},
                                   {"com.example.negative", PlistValue{std::int64_t{-5}}}})));
}

// ---- Property lists and profiles ------------------------------------------------

PlistDictionary everyValueType() {
  // The large number is cast to 64 bits before the shift, because shifting a 32-bit int by 40 is
  // undefined; it gives 1099511627776, too big for a four-byte integer. The array also holds an
  // empty array, so both an empty container and a nested one occur.
  return plistDict({
      {"text", text("plain")},
      {"unicode", text("Caf\xC3\xA9 \xE2\x9C\x93")},  // non-ASCII: UTF-16 in the binary form
      {"yes", PlistValue{true}},
      {"no", PlistValue{false}},
      {"small", PlistValue{std::int64_t{7}}},
      {"large", PlistValue{std::int64_t{1} << 40}},
      {"real", PlistValue{2.5}},
      {"date", PlistValue{PlistDate{700000000}}},
      {"data", PlistValue{PlistData{0xDE, 0xAD, 0xBE, 0xEF}}},
      {"array", plistArray({text("a"), PlistValue{std::int64_t{1}}, plistArray({})})},
      {"dict", PlistValue{plistDict({{"inner", text("value")}})}},
  });
}

void plistSeeds(SeedWriter& write) {
  PlistDictionary info = minimalBundle("com.example.notes", "Notes").info;
  info.set("NSCameraUsageDescription", text("Scans documents."));
  // Writes the same two dictionaries in both encodings, so the binary and the XML parser each
  // start from equal content.
  for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
    const char* suffix = format == PlistFormat::binary ? ".bplist" : ".xml";
    write("plist_fuzzer", std::string("info") + suffix, encodePlist(info, format));
    write("plist_fuzzer", std::string("every-type") + suffix, encodePlist(everyValueType(), format));
  }
  write("plist_fuzzer", "entitlements.xml", entitlementsXml(sampleEntitlements()));
  write("plist_fuzzer", "nested.bplist", deeplyNestedBinaryPlist(8));
  // A dictionary that holds itself: only the cycle check stops it.
  RawBinaryPlist cycle;
  // The arguments are object indexes, first the keys and then the values. Object 0 is the
  // dictionary and object 1 the string "self", so the key "self" leads back to object 0. Swapping
  // the two objects would break the loop.
  cycle.objects = {bplistDict({1}, {0}), bplistAscii("self")};
  write("plist_fuzzer", "cycle.bplist", assembleBinaryPlist(cycle));
}

void profileSeeds(SeedWriter& write) {
  // The four seeds carry the same profile content and vary only the wrapping: plain DER, streamed
  // BER, a binary property list inside, and a detached signature.
  write("provisioning_profile_fuzzer", "der.mobileprovision", provisioningProfile(profileContent("Example Team")));
  write("provisioning_profile_fuzzer", "ber.mobileprovision",
        provisioningProfile(profileContent("Example Team"), PlistFormat::xml, CmsEncoding::berStreamed));
  write("provisioning_profile_fuzzer", "binary-content.mobileprovision",
        provisioningProfile(profileContent("Example Team"), PlistFormat::binary));
  // A detached CMS message does not carry the content it signs, so the reader finds a valid
  // envelope with no profile in it.
  write("provisioning_profile_fuzzer", "detached.mobileprovision",
        detachedCms(encodePlist(profileContent("Example Team"), PlistFormat::xml)));
}

void cmsSeeds(SeedWriter& write) {
  write("cms_signed_data_fuzzer", "code-signature.der",
        codeSigningCms("Example Co.", "iPhone Distribution: Example Co."));
  write("cms_signed_data_fuzzer", "code-signature.ber",
        codeSigningCms(std::nullopt, "Apple Development: Jane Doe", CmsEncoding::berStreamed));
  // CMS lets a signer be named by issuer and serial number or by key identifier; this seed covers
  // the second form.
  write("cms_signed_data_fuzzer", "key-identifier.der",
        codeSigningCms("Keyed", "Keyed Signer", CmsEncoding::der, true));
  // The same bytes as the ber.mobileprovision seed, here given to the CMS reader directly without
  // the profile reader on top.
  write("cms_signed_data_fuzzer", "profile.ber",
        provisioningProfile(profileContent("Example Team"), PlistFormat::xml, CmsEncoding::berStreamed));
}

// ---- Source documents and option values -----------------------------------------

Source sampleSource(const std::string& bundleIdentifier, const std::string& version) {
  // Only the bundle identifier and the version vary between callers. The version also goes into
  // the download address, so "1.0" yields a file called Notes-1.0.ipa and two versions differ in
  // more than one line.
  AppVersion entry;
  entry.version = version;
  // Stays at 10 whatever the version is. A source made with version 2.0 therefore agrees with the
  // target's import in its version but not in its build, which is 20 there.
  entry.buildVersion = "10";
  entry.date = "2024-01-15T09:30:00+01:00";
  entry.downloadURL = "https://example.com/Notes-" + version + ".ipa";
  entry.size = 4096;
  entry.minOSVersion = "14.0";
  App app;
  app.name = "Notes";
  app.bundleIdentifier = bundleIdentifier;
  app.developerName = "Example Team";
  app.localizedDescription = "An app for notes.";
  app.iconURL = "https://example.com/icon.png";
  // One screenshot with its size and one without, so both forms get encoded.
  app.screenshots = {{"https://example.com/1.png", 1284, 2778},
                     {"https://example.com/2.png", std::nullopt, std::nullopt}};
  app.permissions.privacy = {{"NSCameraUsageDescription", "Scans documents."}};
  app.versions = {entry};
  Source source;
  source.name = "Example Source";
  source.website = "https://example.com";
  source.apps = {app};
  return source;
}

void documentSeeds(SeedWriter& writeOne) {
  // The verify checks and the two parsers read the same documents.
  auto write = [&](const char*, const std::string& name, const std::string& text) {
    // The lambda ignores its first argument, so each call below lands in all three folders
    // although it names only document_fuzzer. Each also adds three to the count.
    writeOne("document_fuzzer", name, text);
    writeOne("verify_document_fuzzer", name, text);
    writeOne("source_parser_fuzzer", name, text);
  };
  // The fuzz target merges an import of com.example.notes 2.0 (20) into each of these.
  write("document_fuzzer", "same-app-older-version.json",
        renderDocument(encodedDocument(sampleSource("com.example.notes", "1.0")).root()));
  write("document_fuzzer", "same-app-same-version.json",
        renderDocument(encodedDocument(sampleSource("com.example.notes", "2.0")).root()));
  write("document_fuzzer", "other-app.json",
        renderDocument(encodedDocument(sampleSource("com.example.other", "1.0")).root()));
  write("document_fuzzer", "empty-source.json", R"({"name": "Empty", "apps": []})");
  // The raw string keeps the backslashes, so the JSON parser itself has to decode the escapes. The
  // last two form a surrogate pair, which stands for one character.
  write("document_fuzzer", "unknown-members.json",
        R"({"name": "Extra", "identifier": "x", "featuredApps": ["com.example.notes"], "news": [{"title": "Hi",)"
        R"( "date": "2024-01-01"}], "apps": [{"bundleIdentifier": "com.example.notes", "name": "Notes", "beta": true,)"
        R"( "versions": [], "extra": {"deep": [1, 2.5, -3e10, null, "\u00e9\ud83d\ude00"]}}], "userInfo": {}})");
  // Valid JSON with the wrong types: a number as the name, and an object where the list of
  // versions belongs. It gets past the parser and fails only when the members are read.
  write("document_fuzzer", "wrong-types.json",
        R"({"name": 5, "apps": [{"bundleIdentifier": "com.example.notes", "versions": {"version": "1"}}]})");
  write("document_fuzzer", "not-an-object.json", "[1, 2, 3]");
  // Numbers at the edges of the usual types. 18446744073709551616 is 2^64, one more than an
  // unsigned 64-bit integer holds; -9223372036854775809 is one below the signed minimum; 1E-400 is
  // too small for a double and would round to zero. Others, such as 1.0, 1.50 and 1E+2, change
  // their spelling if they are converted and printed again.
  write("document_fuzzer", "number-spellings.json",
        R"({"name": "Numbers", "ids": [123456789012345678901234567890, -0, 0, 1.0, 1.50, 1e2, 1E+2, 1.5E+3, 1E-400,)"
        R"( 0.1000000000000000055511151231257827, 18446744073709551616, -9223372036854775809, -0.0],)"
        R"( "apps": [{"bundleIdentifier": "com.example.notes", "size": -0, "versions": [{"version": "2.0",)"
        R"( "buildVersion": "20", "size": 1e2, "screenshots": 1E2}]}]})");
}

void optionSeeds(SeedWriter& write) {
  // Each row is a file name and a value, so names must be unique or a later row overwrites an
  // earlier one. The tint with a combining accent is split into two literals because a hex escape
  // takes in every hex digit after it, and would otherwise swallow F9500.
  const char* samples[][2] = {
      {"url-absolute", "https://example.com/apps/Notes.ipa?ref=1#top"},
      {"url-relative", "../icons/icon%20large.png"},
      {"url-bad", "http://exa mple.com/<>"},
      {"tint-6", "#FF9500"},
      {"tint-8", "ff9500cc"},
      {"tint-combining",
       "F\xCC\x81"
       "F9500"},
      {"date-full", "2024-05-01T13:45:10+02:00"},
      {"date-zulu", "2024-05-01T13:45:10Z"},
      {"date-compact-offset", "2024-05-01T13:45:10+0200"},
      {"date-only", "2024-05-01"},
      {"date-bad", "2024-02-30T25:61:61Z"},
  };
  for (const auto& [name, value] : samples) write("option_checks_fuzzer", name, value);
}

// GitHub's answers: the first byte says what was asked (bit 0: the newest release, from the list; bit 1: by tag).
void releaseSeeds(SeedWriter& write) {
  // A complete answer with two assets, of which only one is an .ipa. The three well-formed seeds
  // below all contain it and differ in the leading byte and the wrapping.
  const std::string release =
      R"({"url": "https://api.github.com/repos/me/notes/releases/1", "tag_name": "v2.1", "name": "Release v2.1",)"
      R"( "draft": false, "prerelease": false, "created_at": "2026-11-30T09:15:00Z",)"
      R"( "published_at": "2026-11-30T09:15:00Z", "body": "Fixes.\r\n\r\n- Faster sync\r\n", "assets": [)"
      R"({"url": "https://api.github.com/repos/me/notes/releases/assets/7", "id": 7, "name": "Notes.ipa",)"
      R"( "label": null, "content_type": "application/octet-stream", "state": "uploaded", "size": 1234,)"
      R"( "browser_download_url": "https://github.com/me/notes/releases/download/v2.1/Notes.ipa"},)"
      R"( {"url": "https://api.github.com/repos/me/notes/releases/assets/8", "id": 8, "name": "Notes.dSYM.zip",)"
      R"( "content_type": "application/zip", "size": 99,)"
      R"( "browser_download_url": "https://github.com/me/notes/releases/download/v2.1/Notes.dSYM.zip"}]})";
  // The length of 1 is needed: a literal "\0" without it would turn into an empty string, and the
  // first byte of the JSON would be taken as the mode.
  write("github_release_fuzzer", "latest.json", std::string("\0", 1) + release);
  write("github_release_fuzzer", "by-tag.json", "\2" + release);
  // The list opens with a draft, v3, ahead of the published v2.1, so taking the first element is
  // not the same as taking the newest published release.
  write("github_release_fuzzer", "newest-of-list.json",
        "\1[" + std::string(R"({"tag_name": "v3", "draft": true, "assets": []}, )") + release + "]");
  // The assets are an object whose name is a number, a bare string and a null, so each element
  // breaks the expected shape in its own way.
  write("github_release_fuzzer", "damaged-asset.json",
        std::string("\0", 1) + R"({"tag_name": "v1", "assets": [{"name": 5}, "Notes.ipa", null]})");
  write("github_release_fuzzer", "rate-limited.json",
        std::string("\0", 1) + R"({"message": "API rate limit exceeded", "documentation_url": "https://docs"})");
}

// Two texts for the dry run's diff: the first byte is the style (context lines, bit 3 colours), then before NUL after.
void diffSeeds(SeedWriter& write) {
  const std::string source = renderDocument(encodedDocument(sampleSource("com.example.notes", "1.0")).root());
  const std::string updated = renderDocument(encodedDocument(sampleSource("com.example.notes", "2.0")).root());
  // The NUL is the only mark between the two texts, so the first text must not contain one, or the
  // split would come too early.
  const auto pair = [](char style, const std::string& before, const std::string& after) {
    return std::string(1, style) + before + std::string(1, '\0') + after;
  };
  write("line_diff_fuzzer", "new-version.txt", pair(3, source, updated));
  // With an empty first text the NUL follows the style byte at once, and every line counts as
  // added.
  write("line_diff_fuzzer", "new-file.txt", pair(3, "", updated));
  // Besides the changed middle line, the last line differs only in its final line break: "c"
  // before and "c" with a break after.
  write("line_diff_fuzzer", "no-final-break.txt", pair(1, "a\nb\nc", "a\nB\nc\n"));
  // 8 | 2 is 10: bit 3 turns the colours on and the low bits ask for two lines of context.
  write("line_diff_fuzzer", "coloured.txt", pair(8 | 2, "one\ntwo\nthree\n", "zero\none\nthree\nfour"));
}

void catalogueSeeds(SeedWriter& write) {
  write("asset_catalog_fuzzer", "accent-colour.car", catalogueWithAccentColour());
  write("asset_catalog_fuzzer", "branching-trees.car", catalogueWithAccentColour(2));
}

// ---- Real inputs ------------------------------------------------------------------

std::optional<std::string> readSmallFile(const fs::path& path) {
  std::error_code error;
  // Both calls take an error code, so a missing or unreadable file does not throw. If file_size
  // fails it returns the largest possible value, which is over the limit, so that case ends here
  // too. A file of exactly the limit is accepted.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxRealSeedBytes) return std::nullopt;
  return readFile(path);
}

// The entry `name` of the archive at `path`, or nothing.
std::optional<std::string> zipMember(const fs::path& path, const std::string& name) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return std::nullopt;
  std::optional<std::string> out;
  zip_stat_t info;
  // The size is the uncompressed one, and it is checked before the buffer is allocated. A missing
  // entry and one that is too large both leave the result empty.
  if (zip_stat(archive, name.c_str(), 0, &info) == 0 && info.size <= kMaxRealSeedBytes) {
    if (zip_file_t* file = zip_fopen(archive, name.c_str(), 0)) {
      std::string bytes(static_cast<std::size_t>(info.size), '\0');
      // A short read or the error value -1 does not equal the expected size, so a partly read
      // entry is never returned as a seed.
      if (zip_fread(file, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size())) out = bytes;
      zip_fclose(file);
    }
  }
  // Reached whether or not the entry was found or read, and after the entry's own handle is
  // closed.
  zip_close(archive);
  return out;
}

// The signature blob of `slot` in `executable`, whole (header included) or only its body.
std::optional<std::string> signatureBlob(const std::string& executable, std::uint32_t slot, bool bodyOnly) {
  // The readers throw on damaged input. Catching it here means that a package with an odd
  // signature only costs its own seeds instead of ending the whole run.
  try {
    MemoryByteSource source(Bytes(reinterpret_cast<const std::uint8_t*>(executable.data()), executable.size()));
    std::optional<FileRange> range = locateCodeSignature(source);
    if (!range) return std::nullopt;
    EmbeddedSignature signature = readEmbeddedSignature(source, *range);
    std::optional<std::vector<std::uint8_t>> blob = readSignatureBlob(source, signature, slot);
    // The header is 8 bytes long. A shorter blob is refused first, because skipping the header
    // below would otherwise step past its end; one of exactly 8 bytes gives an empty body.
    if (!blob || blob->size() < 8) return std::nullopt;
    return std::string(blob->begin() + (bodyOnly ? 8 : 0), blob->end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An image body with the piece sizes the image target feeds it in (see image_fuzzer.cpp).
std::string inPieces(const std::vector<unsigned char>& sizes, const std::string& body) {
  // The first byte is the number of sizes, then comes each size less one, then the image. The
  // sizes 1, 7, 3, 200 become the bytes 4, 0, 6, 2, 199, and an empty list becomes a single 0. A
  // size has to be at least 1, since 0 would wrap to 255, and the list can have at most 255
  // entries.
  std::string out(1, static_cast<char>(sizes.size()));
  for (unsigned char size : sizes) out += static_cast<char>(size - 1);
  return out + body;
}

void imageSeeds(SeedWriter& write) {
  // The empty list stands for the image in one go, the single 1 for byte by byte, and the last
  // list for pieces of mixed length that cut headers at awkward places.
  const std::vector<unsigned char> whole, bytes = {1}, uneven = {1, 7, 3, 200};
  const struct {
    const char* name;
    std::string body;
  } images[] = {
      {"rgb.png", pngImage(40, 30)},
      {"interlaced-palette.png", pngImage(9, 5, {PngColor::palette, 4, true})},
      {"baseline.jpg", jpegImage(33, 17)},
      {"progressive-gray.jpg", jpegImage(16, 48, {.progressive = true, .gray = true})},
      {"restarts.jpg", jpegImage(40, 24, {.restartInterval = 2})},
      {"arithmetic.jpg", jpegImage(24, 16, {.arithmetic = true})},
      {"arithmetic-progressive-gray.jpg", jpegImage(16, 48, {.progressive = true, .gray = true, .arithmetic = true})},
      {"frames.gif", gifImage(20, 10, 8, 4, 3)},
      {"lossy.webp", webpImage(24, 12)},
      {"lossless.webp", webpImage(7, 9, true)},
      {"animated.webp", animatedWebpImage(10, 10, 2)},
      {"claims-huge.png", withPngSize(pngImage(4, 4), 65535, 65535)},
      {"claims-other.jpg", withJpegSize(jpegImage(8, 8), 4000, 3000)},
  };
  // Each image is written twice, whole and in uneven pieces, so a decoder that depends on where
  // its input is split meets both cases.
  for (const auto& image : images) {
    write("image_fuzzer", std::string("whole-") + image.name, inPieces(whole, image.body));
    write("image_fuzzer", std::string("uneven-") + image.name, inPieces(uneven, image.body));
  }
  // Uses the table by position, as does the next line, so rgb.png has to stay its first row.
  write("image_fuzzer", "bytewise-rgb.png", inPieces(bytes, images[0].body));
  write("image_fuzzer", "truncated.png", inPieces(uneven, images[0].body.substr(0, images[0].body.size() / 2)));
  // A web page in place of an image, as a server may send for a missing file.
  write("image_fuzzer", "html-page", inPieces(whole, "<html><body>Not found</body></html>"));
}

void realSeeds(SeedWriter& write, const fs::path& shared) {
  const fs::path ipas = shared / "ipas";
  std::error_code error;
  // With an error code, a missing folder gives an iterator that is already at its end, so the loop
  // simply does not run.
  for (const fs::directory_entry& entry : fs::directory_iterator(ipas, error)) {
    if (entry.path().extension() != ".ipa") continue;
    if (std::optional<std::string> bytes = readSmallFile(entry.path()))
      write("archive_fuzzer", "real-" + entry.path().filename().string(), *bytes);
  }

  // If this package is missing, each zipMember call below returns nothing and no seed is written.
  // The size limit applies to each member here, so a package too big to be a seed itself can still
  // supply its parts.
  const fs::path app = ipas / "very-capable-app.ipa";
  const std::string prefix = "Payload/very-capable-app.app/";
  if (std::optional<std::string> info = zipMember(app, prefix + "Info.plist"))
    write("plist_fuzzer", "real-info.plist", *info);
  if (std::optional<std::string> profile = zipMember(app, prefix + "embedded.mobileprovision"))
    write("provisioning_profile_fuzzer", "real.mobileprovision", *profile);
  if (std::optional<std::string> executable = zipMember(app, prefix + "very-capable-app")) {
    write("macho_fuzzer", "real-very-capable-app", *executable);
    // Passed on whole because the requirement reader parses the header itself. The two entitlement
    // blobs below lose their header, since their targets expect bare property list or DER bytes.
    if (auto requirements = signatureBlob(*executable, kSlotRequirements, false))
      write("requirements_fuzzer", "real-designated.req", *requirements);
    if (auto xml = signatureBlob(*executable, kSlotEntitlements, true))
      write("plist_fuzzer", "real-entitlements.plist", *xml);
    if (auto der = signatureBlob(*executable, kSlotDerEntitlements, true))
      write("der_entitlements_fuzzer", "real.der", *der);
  }
}

// For windowless_inflate_fuzzer: data to compress (first byte even: level, strategy, flush point,
// flush kind, then the data) and raw streams (first byte odd), each kind of block among them.
void windowlessSeeds(SeedWriter& write) {
  std::string code;
  // A fixed starting value makes the generated text, and so the seeds, the same on every run.
  std::uint32_t state = 5;
  for (int i = 0; i < 60000; ++i) {
    state = state * 1103515245u + 12345u;
    // Up to index 4000 each byte is a letter from a to t. After that, about one in three copies a
    // byte from 1 to 4000 places back, so the copies can refer to distant data. The test on i
    // keeps the index in range: at 4001 the furthest copy reads index 4001 - 1 - 3999 = 1.
    code += (i > 4000 && state % 3 == 0) ? code[code.size() - 1 - (state >> 8) % 4000] : char('a' + (state >> 16) % 20);
  }
  // The five option bytes contain zeros, so their length is given explicitly. The zero put in
  // front is the even first byte that selects compression.
  write("windowless_inflate_fuzzer", "dynamic-sync.bin",
        std::string("\x09\x00\x80\x00\x00", 5).insert(0, 1, '\0') + code);
  write("windowless_inflate_fuzzer", "fixed-full.bin",
        std::string("\x06\x04\x40\x00\x01", 5).insert(0, 1, '\0') + code);
  write("windowless_inflate_fuzzer", "stored.bin", std::string("\x00\x00\xc0\x00\x00", 5).insert(0, 1, '\0') + code);
  // After the odd first byte comes a stored deflate block: 01 marks it as the last one, 05 00 is
  // the length, and FA FF is the complement of that length, which must match. Five bytes of data
  // follow, 11 in all.
  write("windowless_inflate_fuzzer", "raw-stored.bin", std::string("\x01\x01\x05\x00\xfa\xffhello", 11));
  // The low three bits of 4B are 011, which in deflate means the last block with fixed Huffman
  // codes. The explicit length keeps the final zero byte.
  write("windowless_inflate_fuzzer", "raw-fixed.bin", std::string("\x01\x4b\x4c\x4a\x06\x00", 6));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUT\n");
    return 2;
  }
  try {
    // Only the root is given; the count starts from its default of zero.
    SeedWriter write{argv[1]};
    archiveSeeds(write);
    machoSeeds(write);
    requirementSeeds(write);
    derSeeds(write);
    plistSeeds(write);
    profileSeeds(write);
    cmsSeeds(write);
    documentSeeds(write);
    optionSeeds(write);
    releaseSeeds(write);
    diffSeeds(write);
    catalogueSeeds(write);
    imageSeeds(write);
    windowlessSeeds(write);
    // An empty path means that the shared fixtures are not available, and the generated seeds are
    // then the whole corpus.
    if (fs::path shared = sharedFixtures(); !shared.empty()) realSeeds(write, shared);
    std::printf("make_seeds: %zu seeds in %s\n", write.written, argv[1]);
  } catch (const std::exception& error) {
    // Any failure ends the run with status 1, apart from 2 for wrong usage. Seeds written before
    // the failure stay on disk.
    std::fprintf(stderr, "make_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
