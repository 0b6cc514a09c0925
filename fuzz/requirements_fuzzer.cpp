// Fuzz target: the requirement decompiler, on a requirement set or a single requirement.
//
// Damage is a FormatError. Text that comes out must stay within its cap and be
// valid UTF-8: it is searched for the signer's name, which goes into the source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/signature/requirements.h"
#include "fuzz_support.h"
#include "util/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    std::string text = feedsmith::decompileRequirements(feedsmith::fuzz::asBytes(data, size));
    FUZZ_CHECK(text.size() <= feedsmith::kMaxRequirementTextBytes, "requirement text past its cap");
    FUZZ_CHECK(feedsmith::fuzz::isValidUtf8(text), "requirement text is not UTF-8");
  } catch (const feedsmith::FormatError&) {
  }
  return 0;
}
