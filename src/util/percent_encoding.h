// Percent-encoding for URL paths (RFC 3986): what a path may carry stays, every
// other byte, non-ASCII and "%" included, becomes %XX with upper-case digits.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace feedsmith {

// A whole path: segment characters and "/" stay.
std::string percentEncodePath(std::string_view text);
// One path segment: as above, but "/" is encoded too.
std::string percentEncodeSegment(std::string_view text);
// How an absolute path appears in the lines the tool prints: the whole path percent-encoded, so a
// name with spaces, controls or non-UTF-8 bytes stays one unambiguous word.
std::string renderPath(const std::filesystem::path& absolutePath);
// Every %XX with two hexadecimal digits becomes its byte; anything else stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace feedsmith
