// The run operation of `verify`.
//
// Problems in the source are findings, not failures: they are all reported
// together, grouped by check in text and streamed as they are found in JSON,
// and only the exit status says whether one was an error. A package that cannot be read is a finding too, so the other
// packages are still checked. Only a source that cannot be read or parsed
// ends the command early; it is reported in the chosen format all the same.
#include "cli/verify_command.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "source/document.h"
#include "source/document_parser.h"
#include "util/file_io.h"
#include "verify/document_checks.h"
#include "verify/hosted_checks.h"
#include "verify/package_checks.h"
#include "verify/report.h"

namespace feedsmith {

int runVerifySource(const VerifySource& command) {
  // Findings are shown or counted as they arrive, never all held (see verify/report.h).
  TextReport text;
  JsonReport json(stdout);
  FindingSink& sink = command.format == ReportFormat::json ? static_cast<FindingSink&>(json) : text;
  auto addAll = [&sink](std::vector<Finding> findings) {
    for (Finding& finding : findings) sink.add(std::move(finding));
  };
  try {
    // Read as update reads it: the same streamed parser, checks and size limit.
    std::uint64_t size = 0;
    FileDescriptor file = openRegularFile(command.sourcePath, size);
    const Json document = parseDocumentFile(file.get(), command.sourcePath, maxSourceFileBytes());
    verifyDocument(document, sink);
    for (const PackageLocation& ipa : command.ipas) addAll(verifyPackage(document, ipa));
    if (command.remote) {
      HostedChecks checks;
      checks.allVersions = command.allVersions;
      addAll(verifyHosted(document, checks));
    }
  } catch (const std::exception& error) {
    if (command.format == ReportFormat::json) {
      json.add(Finding{Severity::error, "", std::nullopt, error.what(), {}, {}, {}});
      json.finish();
    } else {
      // What was found before is still worth reading.
      std::vector<std::string> lines = text.lines(command.sourcePath);
      lines.pop_back();
      for (const std::string& line : lines) console::printLine(line);
      console::printLine(kUnableToVerify);
      console::printLine(error.what());
    }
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
