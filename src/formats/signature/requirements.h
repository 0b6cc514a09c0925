// Code-signing requirements decompiled to requirement-language text.
//
// A signature's requirement set holds small programs in prefix order (opcode
// words and operands). We turn them into the familiar text, for example
//   designated => identifier "com.example.app" and anchor apple generic and
//   certificate leaf[subject.CN-"Apple Development: Jane Doe (AB12CD34EF)"] and ...
// with two deliberate differences from Apple's own rendering, which our reader
// of the signer's name depends on:
//   - a certificate field compared for equality is written inside the brackets,
//     joined to its value by a hyphen: `certificate leaf[subject.CN-"..."]`
//     (other comparisons also move inside: `[subject.O ~ "Inc"]`);
//   - every string value is written as UTF-8 text in double quotes, never bare
//     and never as hex, so "José Núñez" reads back exactly. Invalid UTF-8 bytes
//     become U+FFFD; `"` and `\` are escaped with a backslash.
// Keys (entitlement, info and certificate field names) stay bare where Apple's
// rules allow it and are quoted otherwise.
//
// An opcode we do not know ends that requirement's text with a marker comment.
// Damaged structure (lengths, counts, offsets, truncated operands, nesting
// deeper than kMaxRequirementDepth, text beyond kMaxRequirementTextBytes) is a
// FormatError.
#pragma once

#include <cstddef>
#include <string>

#include "util/byte_reader.h"

namespace feedsmith {

// Real requirements nest a handful of levels; the cap keeps hostile ones off the stack.
inline constexpr unsigned kMaxRequirementDepth = 256;
// Real requirement texts are a few hundred bytes. A set whose entries all point
// at one large requirement could otherwise multiply it without end.
inline constexpr std::size_t kMaxRequirementTextBytes = 4 * 1024 * 1024;

// Decompiles a requirement set (magic 0xFADE0C01: one `<kind> => <expression>`
// line per entry, joined by "\n") or a single requirement (0xFADE0C00: just the
// expression). `blob` starts at the magic; bytes past the blob's length are ignored.
std::string decompileRequirements(Bytes blob);

}  // namespace feedsmith
