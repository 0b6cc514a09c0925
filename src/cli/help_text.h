// The layout of help pages: an abstract, a usage line, then sections of
// entries whose descriptions are wrapped into a column.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace feedsmith {

struct HelpEntry {
  std::string term;  // "--tint-color <tint-color>", "new"
  std::string description;
};

struct HelpSection {
  std::string title;  // "Options"
  std::vector<HelpEntry> entries;
};

struct HelpPage {
  std::string abstract;
  std::string usage;  // "feedsmith new [-o <o>] [--ipa <ipa>] [<options>]"
  std::vector<HelpSection> sections;
  std::string footer;  // a closing hint; may be empty
};

// Lines end with "\n"; no line is wider than `width` unless one word is.
std::string renderHelp(const HelpPage& page, std::size_t width = 80);

}  // namespace feedsmith
