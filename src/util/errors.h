// The error types that end a command.
//
// Every failure that stops `new`, `update` or `verify` is one of these. They are
// thrown wherever the problem is found and caught in exactly one place, the
// command line's failure path (cli/failure_path.h), which prints the failure
// lines and exits with status 1 (64 for a UsageError). The
// message is the text shown to the user on the second failure line, so it must
// read as a complete sentence on its own.
#pragma once

#include <stdexcept>
#include <string>

namespace feedsmith {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A value the tool itself refuses ("The provided .ipa's bundle identifier is invalid.").
class ValidationError : public Error {
 public:
  using Error::Error;
};

// Reading or writing a file failed; the message carries the path and the system's reason.
class FileError : public Error {
 public:
  using Error::Error;
};

// The .ipa could not be unpacked: not a zip, damaged, hostile, or no app bundle.
class ArchiveError : public Error {
 public:
  using Error::Error;
};

// Bytes of a format we read (Mach-O, signature, property list, profile, catalogue) are damaged.
class FormatError : public Error {
 public:
  using Error::Error;
};

// The existing source document cannot be edited (invalid JSON, wrong member types).
class DocumentError : public Error {
 public:
  using Error::Error;
};

// What the command line asks for contradicts what the run found (a package
// that is not the app named with it). Reported as a usage error, status 64.
class UsageError : public Error {
 public:
  using Error::Error;
};

// A download failed (a package, a screenshot, an image verify checks) or its
// body is not what it must be (a screenshot that does not decode).
class NetworkError : public Error {
 public:
  using Error::Error;
};

// The system refused a thread (a task or memory limit); see util/thread_start.h.
class ThreadStartError : public Error {
 public:
  using Error::Error;
};

// Memory ran out; the message says what was being done ("Out of memory while reading ...").
class OutOfMemoryError : public Error {
 public:
  using Error::Error;
};

}  // namespace feedsmith
