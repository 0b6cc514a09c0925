// Holding a source file for one run, so that concurrent runs take turns.
//
// An update reads the file, merges into it and writes a new file over it; two
// runs doing this at once would each write back what they read, and one of the
// changes would be lost. Each run therefore holds an advisory lock (flock) on the
// file from before it reads until after its replacement is in place. The waiting
// run may then hold a file that is no longer the one at the path, since the
// replacement is a new file: it checks, and locks the new one. The lock goes
// with the descriptor, so it never outlives the process.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/file_io.h"
#include "util/lock_holder.h"

namespace feedsmith {

struct SourceLock {
  FileDescriptor file;  // open for reading and locked; empty when there was no file to lock
};

struct LockWait {
  // How long to wait for another holder in all; none waits as long as it takes.
  std::optional<std::chrono::milliseconds> timeout;
  // Called once when the wait has lasted a second, with the holder where the system names it.
  std::function<void(const std::optional<LockHolder>& holder)> announce;
};

// Locks the regular file at `path`, waiting while another run holds it, as `wait` says. With
// `mustExist` a missing or unreadable file, or one that is not a regular file, throws FileError;
// without it (a new source replacing a file) the result is then empty and the writer reports what it
// finds. Where the file system offers no locks the file is returned unlocked. A wait that outlasts
// its timeout throws FileError naming the holder.
SourceLock lockSourceFile(const std::filesystem::path& path, bool mustExist, const LockWait& wait);

// Who the run waits for: "feedsmith (process 1234)", "process 1234", or "another feedsmith run" when the
// system does not say; made safe to print.
std::string holderText(const std::optional<LockHolder>& holder);

}  // namespace feedsmith
