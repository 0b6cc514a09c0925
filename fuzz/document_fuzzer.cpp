// Fuzz target: an existing source file read, merged with a generated source and written out.
//
// This is the path `update` takes with a source file from anywhere: parse the
// text, merge a fixed generated source into it (once with no option given,
// once with every option given), and render the result. A file that cannot be
// edited is a DocumentError. What the merge writes must be a file the next
// `update` can read again, so the rendered text is parsed once more and must
// render to the same bytes; and written over the file's own text, as `update`
// writes it, it must read as that same document. And every number the file
// holds must be written back with its own text: the parsed file rendered as it
// is has the same numbers, spelled the same, in the same order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "parsed_source.h"
#include "source/document.h"
#include "source/document_parser.h"
#include "source/edited_document.h"
#include "source/merge.h"
#include "source/records.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/writer.h"

namespace {

// The number tokens of a valid JSON text, in order: outside strings, a number is the only token
// with a digit or a minus sign in it.
std::vector<std::string_view> numberTokens(std::string_view text) {
  std::vector<std::string_view> numbers;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t end = std::min(text.find_first_not_of("0123456789+-.eE", i), text.size());
      numbers.push_back(text.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
  return numbers;
}

// The source an import of one app with one version generates, with every optional member present.
const feedsmith::json::Document& generatedSource() {
  static const feedsmith::json::Document tree = [] {
    feedsmith::AppVersion version;
    version.version = "2.0";
    version.buildVersion = "20";
    version.date = "2024-05-01T12:00:00Z";
    version.localizedDescription = "Fixes.";
    version.downloadURL = "https://example.com/Notes.ipa";
    version.size = 123456;
    version.sha256 = std::string(64, 'a');
    version.minOSVersion = "15.0";

    feedsmith::App app;
    app.name = "Notes";
    app.bundleIdentifier = "com.example.notes";
    app.developerName = "Example Team";
    app.subtitle = "Write things down";
    app.localizedDescription = "An app for notes.";
    app.iconURL = "https://example.com/icon.png";
    app.tintColor = "FF9500";
    app.category = "utilities";
    app.screenshots = {{"https://example.com/1.png", 1284, 2778}};
    app.permissions.entitlements = {{"get-task-allow", std::nullopt}};
    app.permissions.privacy = {{"NSCameraUsageDescription", "Scans documents."}};
    app.versions = {version};

    feedsmith::Source source;
    source.name = "Notes Source";
    source.subtitle = "Apps by Example";
    source.tintColor = "FF9500";
    source.apps = {app};
    return feedsmith::encodedDocument(source);
  }();
  return tree;
}

// Every member an option can govern, as if every option had been given.
feedsmith::GivenMembers everyOption() {
  using feedsmith::DocumentLevel;
  feedsmith::GivenMembers all;
  all.add(DocumentLevel::source, "name");
  for (std::string_view key : feedsmith::App::CodingKeys) all.add(DocumentLevel::app, key);
  for (std::string_view key : feedsmith::AppVersion::CodingKeys) all.add(DocumentLevel::version, key);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = feedsmith::fuzz::asText(data, size);
  try {
    const feedsmith::json::Document existing = feedsmith::fuzz::parsedSourceDocument(text);
    FUZZ_CHECK(numberTokens(feedsmith::renderDocument(existing.root())) == numberTokens(text),
               "a number is written back with another text");
  } catch (const feedsmith::DocumentError&) {
    return 0;
  }
  const feedsmith::FileDescriptor file = feedsmith::fuzz::sourceFile(text);
  for (const feedsmith::GivenMembers& options : {feedsmith::GivenMembers{}, everyOption()}) {
    feedsmith::ParsedDocument parsed =
        feedsmith::parseSourceForEditing(file.get(), "source.json", feedsmith::maxSourceFileBytes());
    std::string rendered, overOriginal;
    try {
      feedsmith::mergeIntoExisting(generatedSource().root(), parsed.document, options);
      rendered = feedsmith::renderDocument(parsed.document.root());
      feedsmith::json::StringOutput out(overOriginal);
      feedsmith::renderOverOriginal(parsed.document, parsed.file, file.get(), "source.json", out);
    } catch (const feedsmith::DocumentError&) {
      continue;
    }
    std::string again, overAgain;
    try {
      again = feedsmith::renderDocument(feedsmith::fuzz::parsedSourceDocument(rendered).root());
      overAgain = feedsmith::renderDocument(feedsmith::fuzz::parsedSourceDocument(overOriginal).root());
    } catch (const feedsmith::DocumentError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      FUZZ_CHECK(false, "a merged source cannot be read back");
    }
    FUZZ_CHECK(again == rendered, "a merged source changes when read back");
    FUZZ_CHECK(overAgain == rendered, "a merged source written over its own text reads as another document");
  }
  return 0;
}
