// Which process holds a lock on a file, where the system says so.
//
// A run that waits for a lock can tell its user who it waits for. Linux lists
// every flock lock in /proc/locks with its holder's process id and the device
// and inode of the locked file; where flock is carried out with byte-range
// locks (NFS), fcntl's F_GETLK names the holder instead. Neither is always
// there (a holder in another pid namespace shows as 0, an open file
// description lock as -1), so the answer may be none.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace feedsmith {

struct LockHolder {
  pid_t pid = 0;
  std::string name;  // the process's command name (/proc/<pid>/comm), as the system gives it; may be empty
};

// The holder of a lock that keeps an exclusive flock on `fd` from being taken; none when the system does not say.
std::optional<LockHolder> lockHolderOf(int fd);

// The holder's process id in `locks` (the text of /proc/locks) of the flock lock held on the file with
// this device and inode; lines of waiters ("->") are not holders.
std::optional<pid_t> flockHolderIn(std::string_view locks, dev_t device, ino_t inode);

}  // namespace feedsmith
