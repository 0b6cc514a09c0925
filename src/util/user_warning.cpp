// The user's warning line; see user_warning.h.
#include "util/user_warning.h"

#include <unistd.h>

#include <string>

#include "util/diagnostic_log.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

constexpr std::string_view kSign = "\u26A0\uFE0F ";

// The innermost record; warnings may come from the import's threads, so it is guarded.
std::mutex recordMutex;
WarningRecord* currentRecord = nullptr;

}  // namespace

void keepWarning(std::string_view message) {
  std::lock_guard lock(recordMutex);
  if (currentRecord == nullptr) return;
  std::lock_guard own(currentRecord->mutex_);
  currentRecord->messages_.emplace_back(message);
}

void warnUser(std::string_view message) {
  logError(message);
  keepWarning(message);
  std::string line = std::string(kSign) + std::string(message) + "\n";
  (void)writeAllOrError(STDERR_FILENO, line);  // a closed standard error must not fail the run
}

void warnUserLine(std::string_view line) {
  std::string_view message = line;
  if (message.substr(0, kSign.size()) == kSign) message.remove_prefix(kSign.size());
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  keepWarning(message);
  std::string text(line);
  if (text.empty() || text.back() != '\n') text += '\n';
  (void)writeAllOrError(STDERR_FILENO, text);
}

WarningRecord::WarningRecord() {
  std::lock_guard lock(recordMutex);
  outer_ = currentRecord;
  currentRecord = this;
}

WarningRecord::~WarningRecord() {
  std::lock_guard lock(recordMutex);
  currentRecord = outer_;
}

std::vector<std::string> WarningRecord::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace feedsmith
