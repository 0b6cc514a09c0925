// Fuzz target: entitlements in their DER form (the body of the signature's slot 7 blob).
#include <cstddef>
#include <cstdint>

#include "formats/signature/der_entitlements.h"
#include "fuzz_support.h"
#include "util/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    feedsmith::decodeDerEntitlements(feedsmith::fuzz::asBytes(data, size));
  } catch (const feedsmith::FormatError&) {
  }
  return 0;
}
