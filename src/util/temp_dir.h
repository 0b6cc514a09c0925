// A temporary directory that is removed on every exit, interruptions included,
// and unnamed temporary files.
//
// The import unpacks parts of an .ipa into a folder of its own. The folder is
// made on the working directory's file system (the system temporary directory
// when it is on the same one, else a hidden folder in the working directory), so
// that large packages do not fill a small /tmp; where that fails, in TMPDIR,
// then in /tmp. It is removed when the object is destroyed and also when the
// run is interrupted: SIGINT, SIGTERM and SIGHUP (a closed terminal) are taken
// by a watcher thread, which removes every registered path and then lets the
// signal end the process as it normally would (status 130, 143 or 129 in a
// shell).
#pragma once

#include <filesystem>
#include <string>

namespace feedsmith {

class TemporaryDirectory {
 public:
  // Throws FileError when no folder can be made.
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Removes the folder now; a failure to remove it is ignored.
  void remove();

 private:
  std::filesystem::path path_;
  bool removed_ = false;
};

// A file without a name, placed like the folders above, open for reading and
// writing: it is gone once closed, however the process ends. Throws FileError
// when none can be made.
int openUnnamedTemporaryFile();

// Takes SIGINT, SIGTERM and SIGHUP (each unless it was ignored on entry) on a watcher
// thread from now on. The command line calls it once, before a command starts its
// work, so that every later thread inherits the blocked signals; without it a
// signal simply ends the process. Safe to call more than once. Throws
// ThreadStartError when the watcher cannot start (the signals are then left as
// they were), so that a run never goes on without the cleanup it promises.
void installInterruptCleanup();

// Returns at once unless an interrupt's cleanup is under way; then it never
// returns, and the process ends by the signal. For paths that end the run
// otherwise (a failure report, the exit), so that a failure caused by the
// cleanup itself is not reported as the outcome.
void waitIfInterrupted();

// Stops removing `path` on an interruption (it was placed, or is gone).
void unregisterInterruptCleanup(const std::filesystem::path& path);

// mkostemp(3) on `pattern` (O_CLOEXEC, mode 0600) and registration of the new
// file, in one step, so that an interruption cannot fall between the two.
// Returns the descriptor, or -1 with errno set.
int createRegisteredFile(std::string& pattern);

}  // namespace feedsmith
