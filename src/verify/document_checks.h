// The format checks of verify: is a parsed source document one that clients
// read as its publisher meant?
#pragma once

#include <vector>

#include "util/json/value.h"
#include "verify/finding.h"

namespace feedsmith {

// Every problem of the document's form and values, in document order, handed
// to `sink` as found: required members and their kinds, empty names and
// versions, addresses, colours, dates, sizes, digests, OS versions, screenshots
// in each of their shapes, apps, versions and news listed twice, versions out
// of newest-first order, the older shape of an app's release, featured apps and
// news naming no listed app, and the placeholders this tool writes. What is an
// error and what a warning follows the format as clients read it; members
// nobody documents are never a problem.
void verifyDocument(const json::Value& document, FindingSink& sink);
// The same, kept in a list.
std::vector<Finding> verifyDocument(const json::Value& document);

}  // namespace feedsmith
