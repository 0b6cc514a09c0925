// Names cut to fit; see file_name.h.
#include "util/file_name.h"

#include <unistd.h>

namespace feedsmith {
namespace {

constexpr std::size_t kUsualLongestName = 255;

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `text` in at most `bytes` bytes that ends between two
// characters. A character takes at most four bytes: past that the bytes are
// not UTF-8, and any place is as good.
std::string_view wholeCharacters(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  for (std::size_t back = 0; back < 3 && bytes > 0 && continuesCharacter(text[bytes]); ++back) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

std::size_t longestFileName(const std::filesystem::path& folder) {
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : kUsualLongestName;
}

std::string fittedFileName(std::string_view name, std::size_t maxBytes) {
  if (name.size() <= maxBytes) return std::string(name);
  std::string_view extension;
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= maxBytes / 4) extension = name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - extension.size());
  std::string fitted(wholeCharacters(stem, maxBytes - extension.size()));
  fitted += extension;
  return fitted;
}

}  // namespace feedsmith
