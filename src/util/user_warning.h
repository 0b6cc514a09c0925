// A warning the user sees: said when the run takes a documented fallback
// because something it read was damaged, so that the fallback is never silent.
// One line on standard error, "⚠️ " and the message, and the same text in the
// diagnostic log. Standard output keeps only the command's own lines.
//
// A report for scripts lists the run's warnings too: while a WarningRecord
// lives, every warning said here is also kept in it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace feedsmith {

void warnUser(std::string_view message);

// A warning line formed elsewhere ("⚠️ " and the message, as the command line
// words its own): written to standard error as it is, and kept without its sign.
void warnUserLine(std::string_view line);

class WarningRecord {
 public:
  WarningRecord();
  ~WarningRecord();
  WarningRecord(const WarningRecord&) = delete;
  WarningRecord& operator=(const WarningRecord&) = delete;

  // The messages so far, in the order said, without their sign.
  std::vector<std::string> messages() const;

 private:
  friend void keepWarning(std::string_view message);
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  WarningRecord* outer_ = nullptr;
};

}  // namespace feedsmith
