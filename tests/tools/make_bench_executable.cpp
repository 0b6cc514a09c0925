// Writes a signed arm64 executable of about the given size, its code between
// the load commands and the signature, for the benchmark:
//   feedsmith-bench-executable OUTPUT MIB
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fixtures/macho_builder.h"
#include "fixtures/profile_builder.h"

int main(int argc, char** argv) {
  if (argc != 3 || argv[1][0] == '-' || std::atoll(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: %s OUTPUT MIB\n", argv[0]);
    return 64;
  }
  try {
    namespace t = feedsmith::testing;
    t::SliceLayout slice;
    slice.codeBytes = static_cast<std::size_t>(std::atoll(argv[2])) << 20;
    feedsmith::PlistDictionary entitlements =
        t::plistDict({{"application-identifier", feedsmith::PlistValue{std::string("AB12CD34EF.com.example.bench")}}});
    slice.signature = t::signedWith(entitlements, t::designatedRequirementSet(t::distributionRequirement(
                                                      "com.example.bench", "iPhone Distribution: Bench Co.")));
    slice.signature->cms = t::codeSigningCms("Bench Co.", "iPhone Distribution: Bench Co.");
    const std::string image = t::buildThinMachO(slice);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
      std::perror(argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
