// Parsing a source: repeated keys and bytes after the object refused with where
// they are, large objects, and reading a file as a stream with its checks.
#include "source/document_parser.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/source_text.h"
#include "fixtures/test_dir.h"
#include "source/document.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith {
namespace {

using testing::parsedSourceDocument;

using testing::TestDir;
using testing::writeFile;

std::string parseFailure(std::string_view text) {
  try {
    parsedSourceDocument(text);
  } catch (const DocumentError& error) {
    return error.what();
  }
  return "parsed";
}

// An object of `count` keys "k0", "k1", ... with `extra` appended before the closing brace.
std::string manyKeys(std::size_t count, const std::string& extra = "") {
  std::string text = "{";
  // Each value is its key's number, and only the first member goes without a comma: a count of 2
  // gives {"k0":0,"k1":1}.
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + extra + "}";
}

TEST(DocumentParser, RefusesARepeatedKeyNamingItAndWhereItIs) {
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  } cases[] = {
      {"top level", "{\"name\":\"a\",\n\"name\":\"b\"}",
       R"(The source file has the key "name" twice in one object; the second is "/name" at line 2, column 6.)"},
      {"inside an array", R"({"apps":[{"v":1},{"v":1,"v":2}]})",
       R"(The source file has the key "v" twice in one object; the second is "/apps/1/v" at line 1, column 27.)"},
      {"pointer escapes", R"({"a/b":{"c~d":{"x":0,"x":1}}})",
       R"(The source file has the key "x" twice in one object; the second is "/a~1b/c~0d/x" at line 1, column 24.)"},
      {"the empty key", R"({"":1,"":2})",
       R"(The source file has the key "" twice in one object; the second is "/" at line 1, column 8.)"},
      // Past the members a scan covers, the hash set finds it: first and last key equal.
      {"a large object", manyKeys(1000, ",\"k0\":0"),
       R"(The source file has the key "k0" twice in one object; the second is "/k0" at line 1, column 10785.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parseFailure(c.text), c.message);
  }
  // Equal keys in different objects, and keys equal only up to escapes being decoded, are fine.
  EXPECT_EQ(json::render(parsedSourceDocument(R"({"a":{"k":1},"b":{"k":1},"k":{"k":[{"k":0}]}})").root(),
                         json::Layout{"", "", ":", ""}),
            R"({"a":{"k":1},"b":{"k":1},"k":{"k":[{"k":0}]}})");
  EXPECT_EQ(parseFailure(R"({"\u0061":1,"a":2})").rfind("The source file has the key \"a\" twice", 0), 0u);
}

TEST(DocumentParser, KeepsTheOrderOfAVeryLargeObject) {
  const json::Document document = parsedSourceDocument(manyKeys(200000));
  const json::Value& tree = document.root();
  ASSERT_EQ(tree.size(), 200000u);
  std::size_t i = 0;
  for (const json::Member& member : tree.members()) {
    if (member.key() != "k" + std::to_string(i) || member.value.text() != std::to_string(i)) {
      ADD_FAILURE() << "member " << i << " is " << member.key();
      break;
    }
    ++i;
  }
}

TEST(DocumentParser, RefusesAnyByteAfterTheObjectButWhiteSpace) {
  using namespace std::string_literals;
  // The text is a std::string made with the s suffix, which keeps everything after an embedded
  // NUL; as a plain C string it would end there and the row would test nothing.
  struct Case {
    const char* label;
    std::string text;
    const char* message;  // empty: parses
  } cases[] = {
      {"white space", "{\"a\":1} \t\r\n\n", ""},
      {"a NUL and more data", "{\"name\":\"Mine\",\"apps\":[]}\0{\"more\":\"data\"}"s,
       "The source file is not valid JSON: unexpected byte 0x00 after the object at line 1, column 26."},
      {"a NUL alone, after a line break", "{}\n  \0"s,
       "The source file is not valid JSON: unexpected byte 0x00 after the object at line 2, column 3."},
      {"a second object", "{} {}", "The source file is not valid JSON: "},
      {"a letter", "{}x", "The source file is not valid JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Rows ending in a colon and a space fix only the start of the message and leave the parser's
    // own wording open. The NUL rows give the full text: the object fills columns 1 to 25, so the
    // NUL stands at 26.
    std::string message = parseFailure(c.text);
    if (*c.message == '\0') EXPECT_EQ(message, "parsed");
    else EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  // Inside the object a NUL ends the input early, which the parser reports itself.
  EXPECT_EQ(parseFailure("{\"a\":1\0}"s).rfind("The source file is not valid JSON: ", 0), 0u);
}

class DocumentFile : public ::testing::Test {
 protected:
  // Parses `bytes` written to a file, or returns the failure's message.
  std::string failureOf(std::string_view bytes, std::uint64_t maxBytes = maxSourceFileBytes()) {
    // Error covers both a malformed document and a file over the limit. The tree is left in parsed
    // for the test to look into; after a failure it still holds the last successful one.
    try {
      parsed = parse(bytes, maxBytes);
    } catch (const Error& error) {
      return error.what();
    }
    return "parsed";
  }

  json::Document parse(std::string_view bytes, std::uint64_t maxBytes = maxSourceFileBytes()) {
    writeFile(path(), bytes);
    FileDescriptor file(::open(path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) throw std::runtime_error("cannot open");
    return parseSourceDocument(file.get(), path(), maxBytes);
  }

  std::filesystem::path path() const { return dir / "source.json"; }

  TestDir dir;
  json::Document parsed;
};

// The first byte that is not white space decides. A printable one is quoted, another is shown in
// hex. The binary rows give explicit lengths, since "PK" is followed by NUL bytes that would
// otherwise cut the string.
TEST_F(DocumentFile, RefusesWhatIsNotAnObjectByItsFirstByte) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a package", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(1 << 20, '\xAA'),
       R"(The source file is not a JSON object: it begins with "P", not "{".)"},
      {"binary", std::string("\x89PNG", 4),
       R"(The source file is not a JSON object: it begins with the byte 0x89, not "{".)"},
      {"an array", " \n[1]", R"(The source file is not a JSON object: it begins with "[", not "{".)"},
      {"empty", "", "The source file is empty; it must hold a JSON object."},
      // White space beyond the first chunk read, then nothing.
      {"only white space", std::string(100000, ' '), "The source file is empty; it must hold a JSON object."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(failureOf(c.bytes), c.message);
  }
}

TEST_F(DocumentFile, ReadsAcrossChunksWithPositionsAndTheEndIntact) {
  // Far more than one read: positions and the end check must hold across refills.
  std::string big = "\xEF\xBB\xBF{\"apps\":[";
  for (int i = 0; i < 20000; ++i) big += (i ? ",\n" : "\n") + std::string("{\"v\":\"") + std::to_string(i) + "\"}";
  big += "]";
  ASSERT_EQ(failureOf(big + "}\n"), "parsed");
  EXPECT_EQ(parsed.root().find("apps")->size(), 20000u);
  EXPECT_EQ((*parsed.root().find("apps"))[19999].find("v")->text(), "19999");

  EXPECT_EQ(
      failureOf(big + ",\"apps\":1}"),
      R"(The source file has the key "apps" twice in one object; the second is "/apps" at line 20001, column 21.)");
  EXPECT_EQ(failureOf(big + ",\"n\":1e999}"),
            "The source file is not valid JSON: number overflow parsing '1e999' at line 20001, column 24.");
  // At the very end of the file, after the last read found nothing more.
  EXPECT_EQ(failureOf("{\"a\":\n1e999"),
            "The source file is not valid JSON: number overflow parsing '1e999' at line 2, column 5.");
  EXPECT_EQ(failureOf(big + "}\n" + std::string("\0", 1)),
            "The source file is not valid JSON: unexpected byte 0x00 after the object at line 20002, column 1.");
}

TEST_F(DocumentFile, StopsAtTheSizeLimit) {
  // 9 bytes in front, 200000 of text and 2 behind make 200011.
  const std::string text = "{\"name\":\"" + std::string(200000, 'x') + "\"}";
  const std::string tooLarge = "Could not read \"" + path().string() + "\": it is larger than ";
  // The limit is inclusive: a file of exactly that size parses, and one byte less is refused.
  EXPECT_EQ(failureOf(text, text.size()), "parsed");
  EXPECT_EQ(failureOf(text, text.size() - 1),
            tooLarge + std::to_string(text.size() - 1) + " bytes, the most a source file may hold.");
  // 131072 is well under 200011, so here the limit is passed while much of the file is still to
  // come.
  EXPECT_EQ(failureOf(text, 1024 * 1024 / 8), tooLarge + "131072 bytes, the most a source file may hold.");
  EXPECT_EQ(maxSourceFileBytes(), 512u * 1024 * 1024);
}

// Every command reads a source the one way, and a read for an edit (which also records where array elements
// opened) refuses what a plain read refuses, with the same message, and reads the same document.
TEST_F(DocumentFile, AReadForAnEditReadsAndRefusesAsAPlainRead) {
  using namespace std::string_literals;
  std::string big = "\xEF\xBB\xBF{\"apps\":[";
  for (int i = 0; i < 20000; ++i) big += (i ? ",\n" : "\n") + std::string("{\"v\":\"") + std::to_string(i) + "\"}";
  big += "]";
  const std::string large = "{\"name\":\"" + std::string(200000, 'x') + "\"}";
  const std::string tooLarge = "Could not read \"" + path().string() + "\": it is larger than ";
  const struct {
    const char* label;
    std::string bytes;
    std::string message;
    std::uint64_t maxBytes = maxSourceFileBytes();
  } cases[] = {
      {"a package", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(1 << 20, '\xAA'),
       R"(The source file is not a JSON object: it begins with "P", not "{".)"},
      {"an array", " \n[1]", R"(The source file is not a JSON object: it begins with "[", not "{".)"},
      {"empty", "", "The source file is empty; it must hold a JSON object."},
      {"only white space", std::string(100000, ' '), "The source file is empty; it must hold a JSON object."},
      {"across chunks", big + "}\n", "parsed"},
      {"a repeated key after many lines", big + ",\"apps\":1}",
       R"(The source file has the key "apps" twice in one object; the second is "/apps" at line 20001, column 21.)"},
      {"a number past a double's range", big + ",\"n\":1e999}",
       "The source file is not valid JSON: number overflow parsing '1e999' at line 20001, column 24."},
      {"the number at the very end", "{\"a\":\n1e999",
       "The source file is not valid JSON: number overflow parsing '1e999' at line 2, column 5."},
      {"a NUL after the object", big + "}\n" + "\0"s,
       "The source file is not valid JSON: unexpected byte 0x00 after the object at line 20002, column 1."},
      {"a curly quote", "{\"name\": \xE2\x80\x9CNotes\xE2\x80\x9D}",
       "The source file is not valid JSON: parse error at line 1, column 10: syntax error while parsing value - "
       "invalid literal; last read: '\"name\": \xE2\x80\x9C'."},
      {"a control character", "{\"a\":\"\t\"}",
       R"(The source file is not valid JSON: parse error at line 1, column 7: syntax error while parsing value - )"
       R"(invalid string: control character U+0009 (HT) must be escaped to \u0009 or \t; last read: '"<U+0009>'.)"},
      {"nested too deep", "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}",
       "The source file is nested more than 512 levels deep."},
      {"at the size limit", large, "parsed", large.size()},
      {"past the size limit", large,
       tooLarge + std::to_string(large.size() - 1) + " bytes, the most a source file may hold.", large.size() - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(failureOf(c.bytes, c.maxBytes), c.message);
    std::string forEditing = "parsed";
    try {
      FileDescriptor file(::open(path().c_str(), O_RDONLY | O_CLOEXEC));
      const ParsedDocument edited = parseSourceForEditing(file.get(), path(), c.maxBytes);
      EXPECT_EQ(json::render(edited.document.root()), json::render(parsed.root()));
    } catch (const Error& error) {
      forEditing = error.what();
    }
    EXPECT_EQ(forEditing, c.message);
  }
}

TEST_F(DocumentFile, ParsesFromTheStartWhereverTheDescriptorStands) {
  writeFile(path(), R"({"name":"whole"})");
  FileDescriptor file(::open(path().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  ASSERT_EQ(::lseek(file.get(), 5, SEEK_SET), 5);
  EXPECT_EQ(parseSourceDocument(file.get(), path(), 1000).root().find("name")->text(), "whole");
}

}  // namespace
}  // namespace feedsmith
