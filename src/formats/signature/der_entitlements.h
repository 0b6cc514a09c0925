// Entitlements in their DER encoding (the signature's slot 7).
//
// Signers write this form next to the XML one, and some write only this form.
// It is a small, strict subset of DER: [APPLICATION 16] { INTEGER 1, [CONTEXT 16]
// dictionary }, where a dictionary is a run of SEQUENCE { UTF8String key, value }
// and values are BOOLEAN, INTEGER, UTF8String, OCTET STRING, SEQUENCE (array)
// or a nested dictionary. Keys arrive sorted by their bytes, so the signer's
// order is lost. Our own bounded reader decodes it; anything outside the subset
// (indefinite or over-wide lengths, high tag numbers, unknown value types,
// nesting deeper than kMaxPlistDepth) is a FormatError. Text that is not valid
// UTF-8 has its bad bytes replaced by U+FFFD.
#pragma once

#include "formats/plist/plist.h"
#include "util/byte_reader.h"

namespace feedsmith {

// Decodes the blob's body (the bytes after its 8-byte header).
PlistDictionary decodeDerEntitlements(Bytes der);

}  // namespace feedsmith
