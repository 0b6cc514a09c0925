// Fuzz target: the entitlements and requirement text of an executable.
//
// An unsigned or foreign file has neither; a damaged one is a FormatError.
// Any other exception, a crash or a hang is a finding. They read through a
// byte source, which here is the input in memory; the file-backed source reads
// the same ranges with pread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/signature/code_signature.h"
#include "formats/signature/requirements.h"
#include "fuzz_support.h"
#include "util/byte_source.h"
#include "util/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  feedsmith::MemoryByteSource executable(feedsmith::fuzz::asBytes(data, size));
  try {
    feedsmith::PlistDictionary entitlements = feedsmith::readEntitlements(executable);
  } catch (const feedsmith::FormatError&) {
  }
  try {
    std::string requirements = feedsmith::readRequirementsText(executable);
    FUZZ_CHECK(requirements.size() <= feedsmith::kMaxRequirementTextBytes, "requirement text past its cap");
  } catch (const feedsmith::FormatError&) {
  }
  return 0;
}
