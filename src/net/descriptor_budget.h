// How many transfers the process's descriptor limit leaves room for.
//
// Each transfer holds a socket, and its consumer may hold a spool file besides;
// a run that asks for more transfers than the limit allows would see sockets
// refused midway ("too many open files") instead of simply running fewer at a
// time. So the transfers at once are the setting's number, or fewer when the
// descriptors still free (the limit, less those open now and a reserve for
// the rest of the run) cannot hold that many.
#pragma once

#include <cstddef>
#include <optional>

namespace feedsmith {

// Descriptors a transfer may hold at once: its socket and its consumer's spool file.
inline constexpr std::size_t kDescriptorsPerTransfer = 2;
// Kept free for what the run opens besides its transfers (the source, its lock, logs, name lookups).
inline constexpr std::size_t kReservedDescriptors = 16;

// At most `wanted`, at least 1: the transfers that fit in `free` descriptors
// (nothing: as many as wanted, the limit being unknown).
std::size_t transfersWithin(std::size_t wanted, std::optional<std::size_t> free);

// The descriptors this process may still open (the soft RLIMIT_NOFILE less
// those open now); nothing when the limit is unlimited or cannot be read.
std::optional<std::size_t> freeDescriptors();

}  // namespace feedsmith
