// Every option of `new` and `update` in one table: its name on the command
// line, its value placeholder, its help text and the check its value passes.
// The parser, the argument normaliser and the help all read from here, so the
// declaration order below is also the order in which help lists the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace feedsmith {

enum class ValueKind { text, fileLocation, url, tintColor, releaseDate, reportFormat };

struct OptionDefinition {
  std::string flag;         // "--name" or "-o"; empty for the positional argument
  std::string placeholder;  // shown in angle brackets: "name", "o", "source-url"
  std::string help;
  ValueKind kind = ValueKind::text;
  bool repeatable = false;  // takes every following value and may be given again
  std::string group = "Options";  // the help section it is listed in

  // How help and errors name the option: "--tint-color <tint-color>", "-o <o>", "<source-url>".
  std::string display() const;
};

// One of the eighteen options both commands share, and the field it fills.
// The screenshot list has no single-value field; it is the one repeatable option.
struct SharedOption {
  OptionDefinition definition;
  std::optional<std::string> SourceCommand::*field = nullptr;
};

const std::vector<SharedOption>& sharedOptions();

// The options of each command ahead of the shared ones.
OptionDefinition outputOption();         // -o of `new`
OptionDefinition newIpaOption();         // --ipa of `new`
OptionDefinition sourceArgument();       // <source-url> of `update`
OptionDefinition updateIpaOption();      // --ipa of `update`

// The value-taking options of each command, in declaration order (no positional).
std::vector<OptionDefinition> newValueOptions();
std::vector<OptionDefinition> updateValueOptions();

// The argument and options of `verify`.
OptionDefinition verifySourceArgument();  // <source>
OptionDefinition verifyIpaOption();       // --ipa, repeatable
OptionDefinition formatOption();          // --format text|json
std::vector<OptionDefinition> verifyValueOptions();

}  // namespace feedsmith
