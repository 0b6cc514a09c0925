// The run operation of `verify`.
//
// Problems in the source are findings, not failures: they are all collected
// and reported together, and only the exit status says whether one was an
// error. A package that cannot be read is a finding too, so the other
// packages are still checked. Only a source that cannot be read or parsed
// ends the command early, through the command line's failure path; it is
// reported in the chosen format all the same.
#include "cli/verify_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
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
namespace {

void writeText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void report(const VerifySource& command, const std::vector<Finding>& findings) {
  if (command.format == ReportFormat::json) {
    writeText(findingsDocument(findings));
    return;
  }
  for (const Finding& finding : findings) console::printLine(findingLine(finding));
  console::printLine(verifySummary(findings, command.sourcePath));
}

}  // namespace

std::function<void(const std::string&)> verifyFailureReport(const VerifySource& command) {
  if (command.format != ReportFormat::json) return {};
  return [](const std::string& message) {
    writeText(findingsDocument({Finding{Severity::error, "", std::nullopt, message, {}, {}}}));
  };
}

int runVerifySource(const VerifySource& command) {
  // Read as update reads it: the same streamed parser, checks and size limit.
  std::uint64_t size = 0;
  FileDescriptor file = openRegularFile(command.sourcePath, size);
  const Json document = parseDocumentFile(file.get(), command.sourcePath, maxSourceFileBytes());
  std::vector<Finding> findings = verifyDocument(document);
  for (const std::filesystem::path& ipa : command.ipaPaths) {
    std::vector<Finding> more = verifyPackage(document, ipa);
    findings.insert(findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  if (command.remote) {
    HostedChecks checks;
    checks.allVersions = command.allVersions;
    std::vector<Finding> more = verifyHosted(document, checks);
    findings.insert(findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  report(command, findings);
  std::fflush(stdout);
  return countOf(findings, Severity::error) == 0 ? 0 : 1;
}

}  // namespace feedsmith
