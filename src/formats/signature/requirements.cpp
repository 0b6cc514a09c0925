// The requirement decompiler; see requirements.h for the text it writes.
#include "formats/signature/requirements.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "formats/signature/embedded_signature.h"
#include "util/errors.h"
#include "util/unicode.h"

namespace feedsmith {

namespace {

// Operator precedence as the text needs it: a node wraps itself in parentheses
// when the context binds tighter than it does.
enum Level { kPrimary = 0, kAndLevel = 1, kOrLevel = 2, kTopLevel = 3 };

// The numbers are the stored opcode values, counted up from opFalse = 0, so the order is part of
// the format: opAnd is 6, opOr is 7 and opLegacyDevID is 23. An entry inserted in the middle would
// renumber all that follow it.
enum Opcode : std::uint32_t {
  opFalse = 0,
  opTrue,
  opIdent,
  opAppleAnchor,
  opAnchorHash,
  opInfoKeyValue,
  opAnd,
  opOr,
  opCDHash,
  opNot,
  opInfoKeyField,
  opCertField,
  opTrustedCert,
  opTrustedCerts,
  opCertGeneric,
  opAppleGenericAnchor,
  opEntitlementField,
  opCertPolicy,
  opNamedAnchor,
  opNamedCode,
  opPlatform,
  opNotarized,
  opCertFieldDate,
  opLegacyDevID,
};

// The low 24 bits of an opcode word are the opcode and the top byte holds flags: 0x80000063 is
// opcode 99 with the generic-false flag.
constexpr std::uint32_t kOpcodeMask = 0x00FFFFFF;
// Flags that let an older reader step over an opcode it does not know.
constexpr std::uint32_t kOpGenericFalse = 0x80000000;
constexpr std::uint32_t kOpGenericSkip = 0x40000000;

// Seconds from 1970-01-01 to 2001-01-01, the requirement timestamps' epoch.
constexpr std::int64_t kSecondsFrom1970To2001 = 978307200;

// Thrown inside an expression when decoding cannot go on, caught per requirement.
struct StopDecoding {
  std::string marker;
};

// Words of the requirement language itself. keyText quotes a name equal to one of them, so that it
// cannot be read as a keyword.
constexpr std::array<std::string_view, 29> kReservedWords = {
    "guest",  "host",   "designated", "library",     "plugin",   "or",       "and",       "always",
    "true",   "never",  "false",      "identifier",  "cdhash",   "platform", "notarized", "legacy",
    "anchor", "apple",  "generic",    "certificate", "cert",     "trusted",  "info",      "entitlement",
    "exists", "absent", "leaf",       "root",        "timestamp"};

std::string_view asText(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool isAsciiLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A value: UTF-8 text in double quotes, invalid bytes replaced, `"` and `\` escaped.
std::string quoted(Bytes bytes) {
  std::string text = unicode::encode(unicode::decode(asText(bytes)));
  std::string out = "\"";
  // Going byte by byte is enough, since every byte of a multi-byte UTF-8 sequence is 0x80 or above
  // and so never equals a quote or a backslash.
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A key or field name: bare when it is a plain dotted word, quoted otherwise.
std::string keyText(Bytes bytes) {
  // `subject.CN` stays bare, while a name with a hyphen is quoted, which also keeps it apart from
  // the hyphen certificateMatch writes for equality. An empty name becomes `""`.
  bool bare = !bytes.empty() && !isAsciiDigit(bytes[0]) && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.';
  });
  if (bare && std::find(kReservedWords.begin(), kReservedWords.end(), asText(bytes)) != kReservedWords.end())
    bare = false;
  return bare ? std::string(asText(bytes)) : quoted(bytes);
}

std::string hexText(Bytes bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// DER OBJECT IDENTIFIER content octets as dotted decimal.
std::string dottedOid(Bytes oid) {
  if (oid.empty()) throw FormatError("requirement OID is empty");
  std::string out;
  std::uint64_t value = 0;
  bool first = true;
  for (std::size_t i = 0; i < oid.size(); ++i) {
    // Tested before the shift, so the seven bits about to be pushed out at the top are known to be
    // zero.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 7)) throw FormatError("requirement OID arc is too large");
    value = (value << 7) | (oid[i] & 0x7F);
    // Each octet gives seven bits, and a set high bit says the arc goes on. For 0x86 0x48, 6 * 128
    // + 72 gives the arc 840.
    if (oid[i] & 0x80) {
      if (i + 1 == oid.size()) throw FormatError("requirement OID is truncated");
      continue;
    }
    if (first) {
      // The first value packs two arcs as 40 * first + second. The first is capped at 2 because
      // only under 2 may the second reach 40 or more: 42 gives 1.2, and 120 gives 2.40, not 3.0.
      const std::uint64_t q1 = std::min<std::uint64_t>(value / 40, 2);
      out = std::to_string(q1) + "." + std::to_string(value - 40 * q1);
      first = false;
    } else {
      out += "." + std::to_string(value);
    }
    value = 0;
  }
  return out;
}

// A timestamp as the platform's date description: <2019-04-08 00:00:00 +0000>.
std::string dateText(std::int64_t secondsSince2001) {
  // Beyond a few million years the calendar arithmetic below could overflow.
  constexpr std::int64_t kLimit = std::int64_t(1) << 46;
  // This test has to come before the epoch is added, since a value near the 64-bit limit would
  // overflow in that sum.
  if (secondsSince2001 > kLimit || secondsSince2001 < -kLimit) return "<" + std::to_string(secondsSince2001) + ">";
  const std::int64_t unix = secondsSince2001 + kSecondsFrom1970To2001;
  std::int64_t days = unix / 86400, rest = unix % 86400;
  // Division rounds toward zero, so times before 1970 need a step back to a whole day: -1 gives
  // days 0 and rest -1, corrected to day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  const std::int64_t z = days + 719468;
  // The calendar repeats every 400 years, or 146097 days. Subtracting 146096 from a negative count
  // makes the division round down, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, which puts the leap day last; mp 0 is March and mp 10 is
  // January. For 2001-01-01, z is 730791, era 5, doe 306, yoe 0, doy 306 and mp 10, giving day 1,
  // month 1 and year 2000 + 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "<%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000>",
                static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return buffer;
}

// The result starts with a space because callers append it directly to `certificate`. Slot 1 gives
// `certificate 1`.
std::string slotText(std::int32_t slot) {
  if (slot == 0) return " leaf";
  if (slot == -1) return " root";
  return " " + std::to_string(slot);
}

// A match operation rendered as operator and value, before it is placed.
struct MatchText {
  std::string op;     // "=", "~", "<", ... ; empty for exists / absent
  std::string value;  // the operand, or the comment for exists / absent
};

// Decodes in a single pass: each method takes its operands from r_ and appends to out_, so the
// order of reads must be the order of the operands in the code. Text written before an exception
// stays in out_.
class ExpressionWriter {
 public:
  explicit ExpressionWriter(Bytes code) : r_(code) {}

  std::string& text() { return out_; }

  // Reads one opcode with its operands, subexpressions included, and leaves the reader just after
  // them. `level` is what the surrounding text can hold without parentheses.
  void expression(Level level, unsigned depth) {
    if (depth > kMaxRequirementDepth) throw FormatError("requirement is nested too deeply");
    // Checked on entry to each node, before its own operands are added, so the last term can still
    // carry the text past the cap.
    if (out_.size() > kMaxRequirementTextBytes) throw FormatError("requirement text is too long");
    const std::uint32_t word = r_.u32be();
    // A known opcode is decoded the same way whatever its flag bits; only unknown() looks at them.
    switch (word & kOpcodeMask) {
      case opFalse: out_ += "never"; break;
      case opTrue: out_ += "always"; break;
      case opIdent: out_ += "identifier " + quoted(data()); break;
      case opAppleAnchor: out_ += "anchor apple"; break;
      case opAnchorHash: {
        // Read in a statement of its own, because the operands of `+` have no fixed order of
        // evaluation and the slot must be taken before the data.
        const std::int32_t slot = slotNumber();
        out_ += "certificate" + slotText(slot) + " = H\"" + hexText(data()) + "\"";
        break;
      }
      case opInfoKeyValue: {
        const std::string key = keyText(data());
        out_ += "info[" + key + "] = " + quoted(data());
        break;
      }
      case opAnd: binary(level, kAndLevel, " and ", depth); break;
      case opOr: binary(level, kOrLevel, " or ", depth); break;
      case opCDHash: out_ += "cdhash H\"" + hexText(data()) + "\""; break;
      case opNot:
        out_ += "! ";
        // kPrimary makes any `and` or `or` below wrap itself, giving `! (a or b)`; without the
        // parentheses the negation would cover only `a`.
        expression(kPrimary, depth + 1);
        break;
      case opInfoKeyField:
        out_ += "info[" + keyText(data()) + "]";
        keyMatch();
        break;
      case opEntitlementField:
        out_ += "entitlement[" + keyText(data()) + "]";
        keyMatch();
        break;
      case opCertField: {
        const std::int32_t slot = slotNumber();
        // The bracket is left open here; certificateMatch closes it before or after the
        // comparison.
        out_ += "certificate" + slotText(slot) + "[" + keyText(data());
        certificateMatch();
        break;
      }
      case opCertGeneric: certificateOidMatch("field."); break;
      case opCertPolicy: certificateOidMatch("policy."); break;
      case opCertFieldDate: certificateOidMatch("timestamp."); break;
      case opTrustedCert: out_ += "certificate" + slotText(slotNumber()) + " trusted"; break;
      case opTrustedCerts: out_ += "anchor trusted"; break;
      case opAppleGenericAnchor: out_ += "anchor apple generic"; break;
      case opNamedAnchor: out_ += "anchor apple " + quoted(data()); break;
      case opNamedCode: out_ += "(" + quoted(data()) + ")"; break;
      case opPlatform: out_ += "platform = " + std::to_string(static_cast<std::int32_t>(r_.u32be())); break;
      case opNotarized: out_ += "notarized"; break;
      case opLegacyDevID: out_ += "legacy"; break;
      default: unknown(word, level, depth); break;
    }
  }

 private:
  // A data operand: a length, the bytes, then zero padding to a multiple of 4.
  Bytes data() {
    const std::uint32_t length = r_.u32be();
    Bytes bytes = r_.bytes(length);  // checked against what remains before any rounding
    // The outer remainder turns 4 into 0: a length of 5 needs 3 bytes of padding, a length of 8
    // none.
    const std::size_t padding = (4 - length % 4) % 4;
    r_.skip(std::min(padding, r_.remaining()));  // padding missing at the very end is harmless
    return bytes;
  }

  // The word is taken as signed, so 0xFFFFFFFF becomes -1, which slotText writes as root.
  std::int32_t slotNumber() { return static_cast<std::int32_t>(r_.u32be()); }

  void binary(Level context, Level own, const char* joiner, unsigned depth) {
    // An `or` inside an `and` is wrapped, as in `(a or b) and c`; an `and` inside an `or` is not,
    // and neither is a chain of the same operator.
    const bool parenthesize = context < own;
    if (parenthesize) out_ += "(";
    expression(own, depth + 1);
    out_ += joiner;
    expression(own, depth + 1);
    if (parenthesize) out_ += ")";
  }

  void unknown(std::uint32_t word, Level level, unsigned depth) {
    const std::string name = std::to_string(word & kOpcodeMask);
    if (word & kOpGenericFalse) {
      // Reading the operand moves the reader to the next term; without it a sibling expression
      // would be decoded from the middle of these bytes.
      data();  // the operand bytes we cannot interpret
      out_ += "never /* unknown opcode " + name + " */";
    } else if (word & kOpGenericSkip) {
      data();
      // Nothing is written for the skipped opcode, and its successor takes its place at the same
      // level. The depth still grows, so a long run of skipped opcodes meets the nesting cap.
      expression(level, depth + 1);  // the term's value is the expression that follows
    } else {
      // With neither flag the extent of the operands is unknown, so the start of the next term
      // cannot be found.
      throw StopDecoding{"/* unknown opcode " + name + ", decoding stopped */"};
    }
  }

  // Operations 0 and 14 have no operand, 1 to 8 take a data operand, and 9 to 13 take a bare
  // 8-byte timestamp with no length before it.
  MatchText match() {
    const std::uint32_t op = r_.u32be();
    switch (op) {
      case 0: return {"", "/* exists */"};
      case 1: return {"=", quoted(data())};
      case 2: return {"~", quoted(data())};
      // The star goes outside the quotes, so `"Apple"*` as a prefix match differs from a value
      // that itself ends in a star.
      case 3: return {"=", quoted(data()) + "*"};
      case 4: return {"=", "*" + quoted(data())};
      case 5: return {"<", quoted(data())};
      case 6: return {">", quoted(data())};
      case 7: return {"<=", quoted(data())};
      case 8: return {">=", quoted(data())};
      // Taken as signed, so that moments before 2001 come out as negative seconds.
      case 9: return {"=", dateText(static_cast<std::int64_t>(r_.u64be()))};
      case 10: return {"<", dateText(static_cast<std::int64_t>(r_.u64be()))};
      case 11: return {">", dateText(static_cast<std::int64_t>(r_.u64be()))};
      case 12: return {"<=", dateText(static_cast<std::int64_t>(r_.u64be()))};
      case 13: return {">=", dateText(static_cast<std::int64_t>(r_.u64be()))};
      case 14: return {"", "absent"};
      default: throw StopDecoding{"/* unknown match operation " + std::to_string(op) + ", decoding stopped */"};
    }
  }

  // info[...] and entitlement[...]: Apple's placement, after the brackets.
  void keyMatch() {
    MatchText m = match();
    out_ += m.op.empty() ? " " + m.value : " " + m.op + " " + m.value;
  }

  // certificate ...[field: the comparison goes inside the brackets, equality as a hyphen.
  void certificateMatch() {
    MatchText m = match();
    if (m.op.empty()) out_ += "] " + m.value;
    else if (m.op == "=") out_ += "-" + m.value + "]";
    else out_ += " " + m.op + " " + m.value + "]";
  }

  // The OID is written after the prefix and never quoted: the bytes 2A 86 48 with `field.` give
  // `field.1.2.840`.
  void certificateOidMatch(const char* prefix) {
    const std::int32_t slot = slotNumber();
    out_ += "certificate" + slotText(slot) + "[" + prefix + dottedOid(data());
    certificateMatch();
  }

  ByteReader r_;
  std::string out_;
};

// Only StopDecoding ends in partial text, with the marker placed after whatever was written, open
// parentheses included. A FormatError passes through to the caller.
std::string decompileExpression(Bytes code) {
  ExpressionWriter writer(code);
  try {
    writer.expression(kTopLevel, 0);
  } catch (const StopDecoding& stop) {
    writer.text() += stop.marker;
  }
  return std::move(writer.text());
}

// One requirement blob, `blob` limited to what its container allows.
std::string decompileRequirement(Bytes blob) {
  ByteReader r(blob);
  if (r.u32be() != kMagicRequirement) throw FormatError("requirement has the wrong magic");
  const std::uint32_t length = r.u32be();
  const std::uint32_t kind = r.u32be();
  // Must come before the subtraction below, since an unsigned length under 12 would wrap to a huge
  // size.
  if (length < 12) throw FormatError("requirement is smaller than its header");
  if (length > blob.size()) throw FormatError("requirement runs past its container");
  // Kind 2 is a DER "lightweight" requirement, not an expression program.
  if (kind != 1) return "/* requirement kind " + std::to_string(kind) + " is not decoded */";
  return decompileExpression(subrange(blob, 12, length - 12));
}

std::string requirementTypeText(std::uint32_t type) {
  switch (type) {
    case 1: return "host";
    case 2: return "guest";
    case 3: return "designated";
    case 4: return "library";
    case 5: return "plugin";
    default: return "/*unknown type*/ " + std::to_string(type);
  }
}

// An unknown opcode cuts short only its own entry, and the following ones are still decoded, but a
// FormatError in one entry fails the whole set. A set without entries gives an empty string.
std::string decompileRequirementSet(Bytes blob) {
  ByteReader r(blob);
  r.skip(4);  // magic, checked by the caller
  const std::uint32_t length = r.u32be();
  const std::uint32_t count = r.u32be();
  if (length < 12) throw FormatError("requirement set is smaller than its header");
  if (length > blob.size()) throw FormatError("requirement set runs past its container");
  // Computed in 64 bits, because a large count times 8 would wrap in 32 and pass the next check.
  // Two entries end the index at 28.
  const std::uint64_t indexEnd = 12 + std::uint64_t(count) * 8;
  if (indexEnd > length) throw FormatError("requirement set index runs past the set");
  Bytes set = blob.first(length);

  std::string out;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t type = r.u32be();
    const std::uint32_t offset = r.u32be();
    // Offsets count from the start of the set and must leave room for a 12-byte requirement header
    // after the index: with two entries and a length of 100, 28 to 88 are accepted.
    if (offset < indexEnd || std::uint64_t(offset) + 12 > length)
      throw FormatError("requirement set entry points outside the set");
    if (!out.empty()) out += "\n";
    out += requirementTypeText(type) + " => " + decompileRequirement(subrangeFrom(set, offset));
    if (out.size() > kMaxRequirementTextBytes) throw FormatError("requirement text is too long");
  }
  return out;
}

}  // namespace

std::string decompileRequirements(Bytes blob) {
  // loadBE32 gets only a pointer, so the four bytes must be known to exist first.
  if (blob.size() < 4) throw FormatError("requirement blob is truncated");
  const std::uint32_t magic = loadBE32(blob.data());
  if (magic == kMagicRequirementSet) return decompileRequirementSet(blob);
  if (magic == kMagicRequirement) return decompileRequirement(blob);
  throw FormatError("not a requirement blob");
}

}  // namespace feedsmith
