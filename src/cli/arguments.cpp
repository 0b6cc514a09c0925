// The argument normaliser; see arguments.h.
#include "cli/arguments.h"

#include <algorithm>
#include <cstddef>

namespace feedsmith {

namespace {

// Prefixed to every value we hand over, so CLI11 never mistakes it for an option or a list.
constexpr char kValueMark = '\x1F';

// The characters CLI11 accepts as the first of an option name.
bool startsOptionName(char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; }

const OptionDefinition* findOption(const std::vector<OptionDefinition>& options, std::string_view flag) {
  auto it = std::find_if(options.begin(), options.end(), [&](const OptionDefinition& o) { return o.flag == flag; });
  return it == options.end() ? nullptr : &*it;
}

std::string marked(std::string_view value) { return std::string(1, kValueMark) + std::string(value); }

}  // namespace

bool looksLikeOption(std::string_view word) {
  if (word == "--") return true;
  if (word.size() > 2 && word.substr(0, 2) == "--") return startsOptionName(word[2]);
  if (word.size() > 1 && word[0] == '-') return startsOptionName(word[1]) && !(word[1] >= '0' && word[1] <= '9');
  return false;
}

std::vector<std::string> normalizeArguments(const std::vector<std::string>& args,
                                            const std::vector<OptionDefinition>& valueOptions) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // After a repeatable option's value, the words up to the next option are further values of it.
  auto takeMoreValues = [&](const OptionDefinition& option) {
    if (!option.repeatable) return;
    while (i < args.size() && !looksLikeOption(args[i])) {
      out.push_back(option.flag);
      out.push_back(marked(args[i++]));
    }
  };

  while (i < args.size()) {
    const std::string& word = args[i];
    if (word == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // --option=value, where the value may be empty or look like an option.
    if (word.size() > 2 && word.substr(0, 2) == "--") {
      std::size_t equals = word.find('=');
      const OptionDefinition* option =
          equals == std::string::npos ? nullptr : findOption(valueOptions, std::string_view(word).substr(0, equals));
      if (option != nullptr) {
        out.push_back(option->flag);
        out.push_back(marked(std::string_view(word).substr(equals + 1)));
        ++i;
        takeMoreValues(*option);
        continue;
      }
    }
    // -ovalue: a short option with its value attached.
    if (word.size() > 2 && word[0] == '-' && word[1] != '-') {
      const OptionDefinition* option = findOption(valueOptions, std::string_view(word).substr(0, 2));
      if (option != nullptr) {
        out.push_back(option->flag);
        out.push_back(marked(std::string_view(word).substr(2)));
        ++i;
        continue;
      }
    }
    const OptionDefinition* option = findOption(valueOptions, word);
    ++i;
    if (option == nullptr) {
      out.push_back(word);
      continue;
    }
    out.push_back(option->flag);
    if (i >= args.size() || looksLikeOption(args[i])) {
      out.emplace_back(kMissingValue);
      continue;
    }
    out.push_back(marked(args[i++]));
    takeMoreValues(*option);
  }
  return out;
}

std::string unmarkValue(std::string_view value) {
  if (!value.empty() && value.front() == kValueMark) value.remove_prefix(1);
  return std::string(value);
}

}  // namespace feedsmith
