// Help layout; see help_text.h.
//
// Terms stand in a column of their own; a term too wide for it takes a line of
// its own and its description starts on the next line, so every description
// starts in the same column and long ones wrap there.
#include "cli/help_text.h"

#include <algorithm>
#include <sstream>

namespace feedsmith {

namespace {

constexpr std::size_t kIndent = 2;
constexpr std::size_t kDescriptionColumn = 32;

// `text` broken at spaces into lines of at most `width` characters.
std::vector<std::string> wrapText(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string renderHelp(const HelpPage& page, std::size_t width) {
  std::string out;
  for (const std::string& line : wrapText(page.abstract, width)) out += line + "\n";
  out += "\nUsage: " + page.usage + "\n";

  std::size_t descriptionWidth = width > kDescriptionColumn + 20 ? width - kDescriptionColumn : 20;
  for (const HelpSection& section : page.sections) {
    out += "\n" + section.title + ":\n";
    for (const HelpEntry& entry : section.entries) {
      std::string line = std::string(kIndent, ' ') + entry.term;
      std::vector<std::string> description = wrapText(entry.description, descriptionWidth);
      if (line.size() + 2 > kDescriptionColumn && !description.empty()) {
        out += line + "\n";
        line.clear();
      }
      for (const std::string& part : description) {
        line.resize(kDescriptionColumn, ' ');
        out += line + part + "\n";
        line.clear();
      }
      if (!line.empty()) out += line + "\n";
    }
  }
  if (!page.footer.empty()) {
    out += "\n";
    for (const std::string& line : wrapText(page.footer, width)) out += line + "\n";
  }
  return out;
}

}  // namespace feedsmith
