// A deflated catalogue unpacked for its colour: the import's lookup over the
// file written must give what the lookup over the whole catalogue gives (the
// colour, nothing, or the same damage), whether only what the lookup reads was
// kept or the catalogue had to be written whole after all.
#include "bundle/unzip_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/asset_catalog_builder.h"
#include "fixtures/test_dir.h"
#include "fixtures/zip_writer.h"
#include "formats/catalog/asset_catalog.h"
#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;

const std::string kEntry = "Payload/App.app/Assets.car";

// What the lookup gives, as text to compare: the colour, "none", or the damage it reports.
std::string outcomeOf(const fs::path& catalogue, const std::string& name) {
  try {
    std::optional<Color> color = namedColorFromCatalog(catalogue, name);
    if (!color) return "none";
    char text[128];
    std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g", color->red, color->green, color->blue, color->alpha);
    return text;
  } catch (const FormatError& damage) {
    return damage.what();
  }
}

struct Unpacked {
  CatalogUnpacking way;
  std::uint64_t allocated;  // bytes the file takes on disk
};

void writeIpa(const fs::path& ipa, const std::string& catalogue, bool damageCrc = false) {
  testing::ZipEntry entry(kEntry, catalogue);
  entry.damageCrc = damageCrc;
  testing::writeZip(ipa, {entry});
}

// Unpacks the package's catalogue into `folder`/App.app/Assets.car.
Unpacked unpack(const fs::path& ipa, const fs::path& folder, const std::string& name,
                const CatalogCaptureLimits& limits) {
  fs::create_directories(folder / "App.app");
  ZipArchive archive(ipa);
  FileDescriptor out(::open((folder / "App.app/Assets.car").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out) throw std::runtime_error("cannot create the output");
  const CatalogUnpacking way = unpackCatalog(archive, kEntry, out.get(), name, kMaxExtractedBytes, limits);
  struct stat st {};
  ::fstat(out.get(), &st);
  return {way, static_cast<std::uint64_t>(st.st_blocks) * 512};
}

// Each case is looked up, by each name, in the file written and in the whole catalogue in the same place.
struct Case {
  std::string what;
  std::string catalogue;
  std::vector<std::string> names;
  CatalogCaptureLimits limits;
  CatalogUnpacking expected;
};

void expectSameOutcomes(const Case& c) {
  SCOPED_TRACE(c.what);
  testing::TestDir whole;
  fs::create_directories(whole / "App.app");
  testing::writeFile(whole / "App.app/Assets.car", c.catalogue);
  testing::TestDir dir;
  writeIpa(dir / "in.ipa", c.catalogue);
  for (const std::string& name : c.names) {
    SCOPED_TRACE(name);
    const fs::path folder = dir / name;
    const Unpacked unpacked = unpack(dir / "in.ipa", folder, name, c.limits);
    EXPECT_EQ(unpacked.way, c.expected);
    const fs::path file = folder / "App.app/Assets.car";
    EXPECT_EQ(fs::file_size(file), c.catalogue.size());
    EXPECT_EQ(outcomeOf(file, name), outcomeOf(whole / "App.app/Assets.car", name));
    if (unpacked.way == CatalogUnpacking::captured)
      EXPECT_LT(unpacked.allocated, c.catalogue.size() / 2) << "more than the lookup reads was written";
    else EXPECT_TRUE(testing::readFile(file) == c.catalogue) << "not written whole";
  }
}

// Small head and tail, so that the blocks the table names are what the lookup finds.
constexpr CatalogCaptureLimits kSmall{4096, 4096, 32 << 20};

TEST(UnpackCatalog, RealCataloguesGiveTheColourOfTheWholeFile) {
  const fs::path shared = testing::sharedFixtures();
  if (shared.empty()) GTEST_SKIP() << testing::sharedFixturesMissing();
  struct Real {
    const char* file;
    std::vector<std::string> names;
  };
  const Real reals[] = {
      {"installassistant-browser-macos.car", {"AccentColor", "Color", "NoSuchColor"}},
      {"minusone-icon-macos.car",
       {"MinusOne_Assets/Color-1", "MinusOne_Assets/Color-2", "MinusOne_Assets/Color-3", "MinusOne_Assets/Color-4",
        "MinusOne_Assets/Color-5", "MinusOne_Assets/Color-6"}},
      {"kchat-icon-macos.car",
       {"kChat-AppIcon_Assets/Color-1", "kChat-AppIcon_Assets/Color-2", "kChat-AppIcon_Assets/Color-3",
        "kChat-AppIcon_Assets/Color-4", "kChat-AppIcon_Assets/Color-5", "kChat-AppIcon_Assets/Color-6",
        "kChat-AppIcon_Assets/Color-7"}},
  };
  for (const Real& real : reals) {
    const std::string bytes = testing::readFile(shared / "asset-catalogs" / real.file);
    // Every colour value, key and node kept from the stream; then with too little room for the table's blocks.
    expectSameOutcomes({std::string(real.file) + ", kept", bytes, real.names, kSmall, CatalogUnpacking::captured});
    expectSameOutcomes(
        {std::string(real.file) + ", over the bound", bytes, real.names, {4096, 4096, 1024}, CatalogUnpacking::whole});
  }
}

// A catalogue of `facets` colour sets, the first one red, each with one rendition.
testing::CatalogDescription colourSets(std::size_t facets, std::size_t leafCapacity = 256) {
  testing::CatalogDescription description;
  description.leafCapacity = leafCapacity;
  for (std::size_t i = 0; i < facets; ++i) {
    const std::string name = "Color-" + std::to_string(i);
    const auto identifier = static_cast<std::uint16_t>(1000 + i);
    description.facets.emplace_back(name, identifier);
    testing::CatalogRenditionDescription rendition;
    rendition.facet = name;
    rendition.components = {i == 0 ? 1.0 : 0.0, 0.5, static_cast<double>(i % 7) / 7, 1};
    description.renditions.push_back(rendition);
  }
  return description;
}

TEST(UnpackCatalog, BuiltLayoutsGiveTheColourOfTheWholeFile) {
  testing::BuiltBom plain = testing::buildAssetCatalog(colourSets(40));
  std::string filler;  // text-like, as it deflates
  for (std::uint32_t i = 0; filler.size() < (3u << 20); ++i) filler += std::to_string(i * 2654435761u) + ",";
  // Trailing bytes after the tables are no part of the store: the tables then lie far before the end.
  const std::string tablesFarFromTheEnd = plain.bytes + std::string(25 << 20, '\0');
  // A leaf of 9,000 entries is a 72 KB node: only its first bytes are kept, so the lookup reads past them.
  const std::string hugeLeaf = testing::buildAssetCatalog(colourSets(9000, 10000)).bytes;
  // Not a catalogue past its magic, as a damaged one: the lookup fails on the first bytes.
  const std::string textAfterMagic = "BOMStore" + filler;
  std::string damagedTable = plain.bytes;
  testing::putBE32(damagedTable, plain.blockTableOffset, 0x7FFFFFFF);  // a block count far past the table

  const std::vector<std::string> names = {"Color-0", "Color-39", "Color-8999", "NoSuchColor"};
  const Case cases[] = {
      {"tables 3 MiB before the end", plain.bytes + filler, names, kSmall, CatalogUnpacking::captured},
      {"tables far before the end", tablesFarFromTheEnd, names, kSmall, CatalogUnpacking::whole},
      {"a node larger than what is kept of a block", hugeLeaf, names, kSmall, CatalogUnpacking::whole},
      {"text after the magic", textAfterMagic, names, kSmall, CatalogUnpacking::captured},
      {"block table count too large", damagedTable + filler, names, kSmall, CatalogUnpacking::captured},
  };
  for (const Case& c : cases) expectSameOutcomes(c);
}

TEST(UnpackCatalog, KeepsTheEntryChecks) {
  const std::string catalogue = testing::buildAssetCatalog(colourSets(40)).bytes + std::string(1 << 20, 'x');
  testing::TestDir dir;
  writeIpa(dir / "in.ipa", catalogue, /*damageCrc=*/true);
  try {
    unpack(dir / "in.ipa", dir / "out", "Color-0", kSmall);
    ADD_FAILURE() << "no error";
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find("checksum does not match"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace feedsmith
