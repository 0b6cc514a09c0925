// What the embedded code signature of an executable tells us.
//
// The executable is read through file offsets (header, load commands, then only
// the signature's bytes), never loaded whole: a main executable can be hundreds
// of megabytes. A missing, unsigned or non-Mach-O file simply has no
// entitlements and no requirements; a signature that is there but damaged is a
// FormatError ("The code signature of "Notes.app/Notes" cannot be read: …").
#pragma once

#include <filesystem>
#include <string>

#include "formats/plist/plist.h"
#include "util/byte_source.h"

namespace feedsmith {

// The signature's entitlements: the XML blob, else the DER blob; empty when there are none.
PlistDictionary readEntitlements(const std::filesystem::path& executable);
// The requirement set decompiled to requirement-language text; empty when there is none.
std::string readRequirementsText(const std::filesystem::path& executable);

// The same on bytes already at hand (a file, a buffer under test or fuzzing);
// damage is a FormatError that says only what is damaged.
PlistDictionary readEntitlements(const ByteSource& executable);
std::string readRequirementsText(const ByteSource& executable);

}  // namespace feedsmith
