// What a run changed in a source: one record per change, in the order the run
// made them. The console's outcome lines and a machine-readable report are
// both built from this list, so what a run says it changed is what it changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feedsmith {

enum class ChangeKind {
  modifiedSource,     // source-level members only
  addedApp,           // a package of an app the source did not list
  addedVersion,       // a package of a version (and build) the app did not list, newer than those it lists
  addedOlderVersion,  // the same, below a newer version the app lists
  mergedApp,          // a package of a listed version refreshed it, or a listed app was edited without a package
  modifiedVersion,    // a listed version was edited without its package
  removedApp,         // an app and its place among the featured apps
  removedVersion,     // one version entry, removed or pruned
};

// The kind as a report names it: "addedApp", "removedVersion".
std::string_view changeKindName(ChangeKind kind);

struct Change {
  ChangeKind kind = ChangeKind::modifiedSource;
  std::string bundleIdentifier;  // empty for modifiedSource
  std::string version, build;    // the entry concerned; empty where the change is the app's as a whole
  std::string appName;           // how outcome lines name the app: the package's name, or as the source lists it
};

using ChangeList = std::vector<Change>;

}  // namespace feedsmith
