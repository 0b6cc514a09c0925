// Text read from a file or standard input; see text_input.h.
#include "cli/text_input.h"

#include <unistd.h>

#include <cstddef>
#include <filesystem>

#include "util/errors.h"
#include "util/file_io.h"
#include "util/unicode.h"

namespace feedsmith {

std::string readTextInput(const std::string& location) {
  const bool standardInput = location == "-";
  const std::filesystem::path shownAs = standardInput ? "standard input" : location;
  std::string text = standardInput ? readToEnd(STDIN_FILENO, kMaxTextInputBytes, shownAs)
                                   : readRegularFile(location, kMaxTextInputBytes);
  const std::string place = standardInput ? "Standard input" : "The file \"" + location + "\"";
  if (!unicode::isValidUtf8(text)) throw ValidationError(place + " is not UTF-8 text.");
  if (text.find('\0') != std::string::npos) throw ValidationError(place + " holds a NUL character.");
  // An editor ends the last line; the notes themselves do not end with a line break.
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  else if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace feedsmith
