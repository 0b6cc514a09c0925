// Fuzz target: embedded provisioning profiles. The reader never throws; bytes
// that are not a readable profile with a team name give nothing.
#include <cstddef>
#include <cstdint>

#include "formats/signature/provisioning_profile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  feedsmith::parseProvisioningProfile(feedsmith::fuzz::asBytes(data, size));
  return 0;
}
