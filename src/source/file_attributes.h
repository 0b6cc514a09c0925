// What a replacement file takes over from the file it replaces, besides its
// bytes: owner and group, and the extended attributes, which hold ACLs and
// security labels. A web server that reads a source through its group or an ACL
// must still be able to after an update, also one run by root.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace feedsmith {

// Gives the open file `fd` the owner and group of `original` (stat of the file at `from`) and copies
// `from`'s extended attributes, as far as the process may set them: a change the system refuses for
// lack of privilege, or that the file system does not support, is skipped. Throws FileError (naming
// `from`) for any other failure. Call before setting the mode: a change of owner clears set-id bits.
void takeOverAttributes(int fd, const struct stat& original, const std::filesystem::path& from);

}  // namespace feedsmith
