// The format checks of verify: is a parsed source document one that clients
// read as its publisher meant?
#pragma once

#include <vector>

#include "source/records.h"
#include "verify/finding.h"

namespace feedsmith {

// Every problem of the document's form and values, in document order: members
// the records always carry, the kinds of optional ones, addresses, colours,
// dates, sizes, digests, minimum OS versions, screenshot sizes, apps listed
// twice or without versions, versions listed twice; and, as warnings, versions
// out of newest-first order, versions without a digest and the placeholders
// this tool writes. Members the records do not know are never a problem.
std::vector<Finding> verifyDocument(const Json& document);

}  // namespace feedsmith
