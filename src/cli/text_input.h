// Text given through a file rather than on the command line: the release
// notes of --version-description-file, read as a typed value would be.
#pragma once

#include <cstddef>
#include <string>

namespace feedsmith {

// The most a text read this way may hold.
inline constexpr std::size_t kMaxTextInputBytes = std::size_t{1} << 20;

// The text at `location`, or on standard input for "-": UTF-8 (anything else,
// or a NUL, which no typed value can hold, is refused with a ValidationError
// naming the place), with one final line break ("\n" or "\r\n") trimmed.
// Throws FileError when it cannot be read or is larger than 1 MiB.
std::string readTextInput(const std::string& location);

}  // namespace feedsmith
