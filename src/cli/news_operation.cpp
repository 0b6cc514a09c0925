// The news operation; see news_operation.h.
#include "cli/news_operation.h"

#include <string>
#include <utility>

#include "cli/console.h"
#include "cli/outcome_report.h"
#include "cli/run_operations.h"
#include "cli/source_operation.h"
#include "source/featured_apps.h"
#include "source/news_edit.h"
#include "source/release_date.h"
#include "source/source_location.h"
#include "util/errors.h"
#include "util/user_warning.h"

namespace feedsmith {

namespace {

// Turns a parsed `news add` or `news remove` command into one edit of the source and one reported
// outcome. runNewsCommand gives editExistingSource a callback that removes the entry or puts the
// one built here, and the callback leaves the console line and the kind of change in locals that
// are read afterwards. An absent title or caption becomes empty text.
NewsEntry entryOf(const NewsCommand& command) {
  NewsEntry entry;
  entry.identifier = command.identifier;
  entry.title = command.title.value_or("");
  entry.caption = command.caption.value_or("");
  // Dated as a new version is: the given text as typed, else now.
  entry.date = resolveVersionDate(command.date);
  entry.tintColor = command.tintColor;
  entry.imageURL = command.imageURL;
  entry.url = command.url;
  entry.appID = command.app;
  entry.notify = command.notify;
  return entry;
}

}  // namespace

int runNewsCommand(const NewsCommand& command) {
  WarningRecord warnings;
  const std::filesystem::path path = reachedPath(command.sourcePath);
  const bool removing = command.action == NewsCommand::Action::remove;
  std::string line;
  OutcomeReport report{removing ? "news remove" : "news add", path, {}, {}, {}, {}, std::nullopt};
  // Starts as removed because the removal branch returns without touching the kind; the add branch
  // overwrites it.
  OutcomeReport::News news{command.identifier, OutcomeReport::News::Kind::removed};
  SourceTexts texts;
  // Only a dry run hands over `texts`. If this call throws, no outcome is printed.
  editExistingSource(
      path, command.lockTimeout,
      [&](json::Document& document) {
        if (removing) {
          removeNewsEntry(document, command.identifier);
          line = console::removedNews(command.identifier, path);
          return;
        }
        // Checked before the entry is put, so a wrong --app leaves the document unchanged. It
        // needs the parsed source, so it cannot happen while the arguments are read.
        if (command.app && firstUnlistedApp(document.root(), {*command.app}))
          throw UsageError("--app: the source has no app with the bundle identifier \"" + *command.app + "\".");
        const NewsChange change = putNewsEntry(document, entryOf(command));
        const bool added = change == NewsChange::added;
        news.kind = added ? OutcomeReport::News::Kind::added : OutcomeReport::News::Kind::modified;
        line = added ? console::addedNews(command.identifier, path) : console::modifiedNews(command.identifier, path);
      },
      command.output.dryRun ? &texts : nullptr);
  report.news.push_back(std::move(news));
  printRunOutcome(command.output, std::move(report), {line}, texts, warnings);
  return 0;
}

}  // namespace feedsmith
