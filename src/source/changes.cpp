// The names of the change kinds; see changes.h.
#include "source/changes.h"

namespace feedsmith {

// Maps each change kind to its fixed name; the returned views point at string literals, so they
// stay valid for the whole run.
std::string_view changeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::modifiedSource: return "modifiedSource";
    case ChangeKind::addedApp: return "addedApp";
    case ChangeKind::addedVersion: return "addedVersion";
    case ChangeKind::addedOlderVersion: return "addedOlderVersion";
    case ChangeKind::mergedApp: return "mergedApp";
    case ChangeKind::modifiedVersion: return "modifiedVersion";
    case ChangeKind::removedApp: return "removedApp";
    case ChangeKind::removedVersion: return "removedVersion";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "modifiedSource";
}

}  // namespace feedsmith
