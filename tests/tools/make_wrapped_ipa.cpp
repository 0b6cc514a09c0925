// Writes the example app as a package past 4 GiB without ZIP64 records, its
// filler a file hole, for the benchmark:
//   feedsmith-wrapped-ipa OUTPUT.ipa FILLER_MIB
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fixtures/example_app.h"
#include "fixtures/wrapped_zip_writer.h"

int main(int argc, char** argv) {
  if (argc != 3 || argv[1][0] == '-' || std::atoll(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: %s OUTPUT.ipa FILLER_MIB\n", argv[0]);
    return 64;
  }
  try {
    namespace t = feedsmith::testing;
    t::WrappedZipLayout layout;
    layout.fillerName = "Payload/Notes.app/OnDemandResources.bin";
    layout.fillerBytes = static_cast<std::uint64_t>(std::atoll(argv[2])) << 20;
    if (!t::writeWrappedZip(argv[1], t::ipaEntries(t::exampleIpaContents()), layout)) {
      std::fprintf(stderr, "cannot write %s (no room, or no sparse files here)\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
