// The shared options as the merge and the import need them, read off the option table.
#include "cli/options.h"

#include "cli/option_table.h"

namespace feedsmith {

GivenMembers SourceCommand::givenMembers() const {
  GivenMembers given;
  for (const SharedOption& option : sharedOptions())
    if (option.mergeConsults && option.givenIn(*this)) given.add(option.level, option.member);
  return given;
}

AppOptions SourceCommand::appOptions() const {
  AppOptions options = app;
  options.sourceNamed = name.has_value();
  return options;
}

}  // namespace feedsmith
