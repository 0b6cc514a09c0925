// XML property lists, parsed by libplist behind two guards of our own.
//
// libplist 2.2 builds and frees its trees recursively, so a document nested
// thousands of levels deep would exhaust the stack inside the library. We
// therefore count element nesting before libplist sees the text, and convert
// its tree into PlistValue with the same depth limit and a size budget.
// libplist expands no DTD entities (it refuses documents that declare them),
// which is what we want for files from strangers.
#include <plist/plist.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "formats/plist/plist_readers.h"

namespace feedsmith {
namespace {

// Element nesting allowed around kMaxPlistDepth containers: <plist> and the innermost leaf element.
constexpr std::size_t kMaxElementDepth = kMaxPlistDepth + 2;

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index of the '>' that ends the tag starting before `from`. Like libplist we
// take only double quotes as quoting; a single quote or '<' in a tag is refused,
// so that we and libplist can never disagree about where a tag ends.
std::size_t tagEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t at = from; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\'' || c == '<')) {
      throw plistDamaged("the XML has a tag property lists do not use");
    } else if (!quoted && c == '>') {
      return at;
    }
  }
  throw plistDamaged("the XML ends inside markup");
}

// The index of the '>' of an end tag "</name>" starting at `from`; nothing else may be in it.
std::size_t endTagEnd(std::string_view text, std::size_t from) {
  std::size_t at = from + 2;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
                              text[at] == '-' || text[at] == '.' || text[at] == ':'))
    ++at;
  while (at < text.size() && isXmlSpace(text[at])) ++at;
  if (at >= text.size() || text[at] != '>') throw plistDamaged("the XML has a malformed end tag");
  return at;
}

// Refuses text whose elements nest deeper than libplist may safely see, or
// that holds more than kMaxXmlPlistKeys keys. The count must not be fooled by
// markup libplist skips differently from us, so only what property lists use
// is allowed: comments, CDATA, processing instructions, and one document type
// declaration before the root, without an internal subset.
void checkNesting(std::string_view text) {
  std::size_t depth = 0, keys = 0;
  bool seenElement = false;
  std::size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    std::size_t at = text.find(end, i);
    if (at == std::string_view::npos) throw plistDamaged("the XML ends inside markup");
    i = at + end.size();
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i += 4;
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i += 9;
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      i += 2;
      skipPast("?>");
    } else if (rest.starts_with("<!DOCTYPE")) {
      if (seenElement) throw plistDamaged("the XML declares its document type after its root");
      std::size_t end = tagEnd(text, i + 2);
      if (text.substr(i, end - i).find('[') != std::string_view::npos)
        throw plistDamaged("the XML has an internal document type subset");
      i = end + 1;
    } else if (rest.starts_with("<!")) {
      throw plistDamaged("the XML holds a declaration property lists do not use");
    } else if (rest.starts_with("</")) {
      if (depth == 0) throw plistDamaged("the XML closes an element it never opened");
      --depth;
      i = endTagEnd(text, i) + 1;
    } else {
      std::size_t end = tagEnd(text, i + 1);
      bool selfClosing = text[end - 1] == '/';
      seenElement = true;
      std::string_view name = text.substr(i + 1, end - i - 1);
      if (name.starts_with("key") && (name.size() == 3 || isXmlSpace(name[3]) || name[3] == '/') &&
          ++keys > kMaxXmlPlistKeys)
        throw plistDamaged("it holds more than " + std::to_string(kMaxXmlPlistKeys) + " keys");
      i = end + 1;
      if (!selfClosing && ++depth > kMaxElementDepth) throw plistDamaged("it is nested too deeply");
    }
  }
}

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};

std::string takeString(char* s) {
  std::unique_ptr<char, MallocFree> owned(s);
  return s ? std::string(s) : std::string();
}

// A value without children; nothing for a container or an unknown type.
std::optional<PlistValue> convertScalar(plist_t node, PlistBudget& budget) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      budget.charge(0);
      return PlistValue{b != 0};
    }
    case PLIST_UINT: {
      // libplist keeps negative integers as their two's complement.
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      budget.charge(0);
      return PlistValue{static_cast<std::int64_t>(u)};
    }
    case PLIST_UID: {
      std::uint64_t u = 0;
      plist_get_uid_val(node, &u);
      budget.charge(0);
      return PlistValue{static_cast<std::int64_t>(u)};
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      budget.charge(0);
      return PlistValue{d};
    }
    case PLIST_DATE: {
      budget.charge(0);
#if FEEDSMITH_HAVE_PLIST_UNIX_DATE
      // Whole seconds, as every date of an XML property list is written.
      std::int64_t sec = 0;
      plist_get_unix_date_val(node, &sec);
      return PlistValue{PlistDate{static_cast<double>(sec - PlistDate::kSecondsFrom1970)}};
#else
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return PlistValue{PlistDate{sec + usec / 1e6}};
#endif
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      std::string text = validUtf8(takeString(s));
      budget.charge(text.size());
      return PlistValue{std::move(text)};
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      std::unique_ptr<char, MallocFree> owned(raw);
      budget.charge(length);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw);
      return PlistValue{raw ? PlistData(bytes, bytes + length) : PlistData()};
    }
    default: return std::nullopt;
  }
}

PlistValue convert(plist_t node, unsigned depth, PlistBudget& budget);

PlistValue convertArray(plist_t node, unsigned depth, PlistBudget& budget) {
  if (depth >= kMaxPlistDepth) throw plistDamaged("it is nested too deeply");
  std::uint32_t n = plist_array_get_size(node);
  budget.charge(std::uint64_t(n) * sizeof(PlistValue));
  PlistArray items;
  items.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    plist_t item = plist_array_get_item(node, i);
    if (!item) throw plistDamaged("an array item is missing");
    items.push_back(convert(item, depth + 1, budget));
  }
  return PlistValue{std::move(items)};
}

PlistValue convertDictionary(plist_t node, unsigned depth, PlistBudget& budget) {
  if (depth >= kMaxPlistDepth) throw plistDamaged("it is nested too deeply");
  budget.charge(std::uint64_t(plist_dict_get_size(node)) * sizeof(PlistDictionary::Entry));
  std::vector<PlistDictionary::Entry> entries;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(node, &it);
  std::unique_ptr<void, MallocFree> ownedIter(it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, it, &key, &value);
    if (!key) break;
    std::string name = validUtf8(takeString(key));
    if (!value) throw plistDamaged("a dictionary key has no value");
    budget.charge(name.size());
    entries.emplace_back(std::move(name), convert(value, depth + 1, budget));
  }
  return PlistValue{PlistDictionary::fromEntries(std::move(entries))};
}

// libplist's tree as our value, charged to `budget` as it goes.
PlistValue convert(plist_t node, unsigned depth, PlistBudget& budget) {
  switch (plist_get_node_type(node)) {
    case PLIST_ARRAY: return convertArray(node, depth, budget);
    case PLIST_DICT: return convertDictionary(node, depth, budget);
    default:
      if (std::optional<PlistValue> value = convertScalar(node, budget)) return std::move(*value);
      throw plistDamaged("it holds a value of an unsupported type");
  }
}

}  // namespace

PlistValue parseXmlPlist(Bytes data) {
  if (data.size() > kMaxPlistBytes) throw plistDamaged("it is too large");
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Signers sometimes pad entitlements with NUL bytes or end them with a line break.
  while (!text.empty() && (isXmlSpace(text.back()) || text.back() == '\0')) text.remove_suffix(1);
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  if (!text.starts_with("<")) throw plistDamaged("it is neither binary nor XML");
  // XML never carries NUL, and libplist 2.2 aborts on a string that holds one.
  if (text.find('\0') != std::string_view::npos) throw plistDamaged("its XML holds a NUL byte");
  checkNesting(text);

  plist_t root = nullptr;
  plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &root);
  PlistHandle owned(root);
  if (!root) throw plistDamaged("its XML is not well-formed");
  PlistBudget budget;
  return convert(root, 0, budget);
}

}  // namespace feedsmith
