// The run operation of `verify`.
//
// Problems in the source are findings, not failures: they are all reported
// together, grouped by check in text and streamed as they are found in JSON,
// and only the exit status says whether one was an error. A package that
// cannot be read is a finding too, so the other packages are still checked. Only a source that cannot be read or parsed
// ends the command early, through the command line's failure path; it is
// reported in the chosen format all the same.
#include "cli/verify_command.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "source/document_parser.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "verify/document_checks.h"
#include "verify/hosted_checks.h"
#include "verify/package_checks.h"
#include "verify/report.h"

namespace feedsmith {
namespace {

void writeText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

std::function<void(const std::string&)> verifyFailureReport(const VerifySource& command) {
  if (command.format != ReportFormat::json) return {};
  return [](const std::string& message) {
    writeText(findingsDocument({Finding{Severity::error, "", std::nullopt, message, {}, {}, {}}}));
  };
}

int runVerifySource(const VerifySource& command) {
  // Read as update reads it: the same streamed parser, checks and size limit.
  // A source that cannot be read ends the command through its failure path.
  std::uint64_t size = 0;
  FileDescriptor file = openRegularFile(command.sourcePath, size);
  const json::Document source = parseSourceDocument(file.get(), command.sourcePath, maxSourceFileBytes());
  const json::Value& document = source.root();

  // Findings are shown or counted as they arrive, never all held (see verify/report.h).
  TextReport text;
  JsonReport json(stdout);
  FindingSink& sink = command.format == ReportFormat::json ? static_cast<FindingSink&>(json) : text;
  auto addAll = [&sink](std::vector<Finding> findings) {
    for (Finding& finding : findings) sink.add(std::move(finding));
  };
  try {
    verifyDocument(document, sink);
    for (const PackageLocation& ipa : command.ipas) addAll(verifyPackage(document, ipa));
    if (command.remote) {
      HostedChecks checks;
      checks.allVersions = command.allVersions;
      addAll(verifyHosted(document, checks));
    }
  } catch (const std::exception& error) {
    // Once the JSON report has begun, the failure closes it as its last finding
    // (the failure path's own report would be a second document); the text
    // report shows what was found before the failure path's two lines.
    if (command.format != ReportFormat::json) {
      std::vector<std::string> lines = text.lines(command.sourcePath);
      lines.pop_back();
      for (const std::string& line : lines) console::printLine(line);
      std::fflush(stdout);
      throw;
    }
    json.add(Finding{Severity::error, "", std::nullopt, error.what(), {}, {}, {}});
    json.finish();
    std::fflush(stdout);
    return 1;
  }
  if (command.format == ReportFormat::json) {
    json.finish();
    std::fflush(stdout);
    return json.errors() == 0 ? 0 : 1;
  }
  for (const std::string& line : text.lines(command.sourcePath)) console::printLine(line);
  std::fflush(stdout);
  return text.errors() == 0 ? 0 : 1;
}

}  // namespace feedsmith
