// The table of checks: one row each, and findings that take their severity and sentence from it.
#include "verify/checks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace feedsmith {
namespace {

TEST(Checks, EveryRowHasACodeOfItsOwnAndASentence) {
  std::set<std::string_view> codes;
  for (const CheckRow& row : kChecks) {
    SCOPED_TRACE(std::string(row.code));
    EXPECT_TRUE(codes.insert(row.code).second) << "listed twice";
    bool kebab = !row.code.empty() && row.code.front() != '-' && row.code.back() != '-' &&
                 row.code.find("--") == std::string_view::npos;
    for (char c : row.code) kebab = kebab && ((c >= 'a' && c <= 'z') || c == '-');
    EXPECT_TRUE(kebab);
    EXPECT_FALSE(row.message.empty());
  }
}

TEST(Checks, AFindingTakesItsSeverityAndFillsItsMessageInOrder) {
  Finding found = finding(Check::wrongKind, "/apps/0/name", "com.example.notes", {"name", "an integer", "a string"},
                          "a string", "an integer");
  EXPECT_EQ(found.severity, Severity::error);
  EXPECT_EQ(found.message, R"(The "name" member is an integer, not a string.)");
  EXPECT_EQ(found.pointer, "/apps/0/name");
  EXPECT_EQ(found.bundleIdentifier, "com.example.notes");

  // Parts are outside text: marks inside them stay as they are.
  found = finding(Check::imageUnreachable, "/iconURL", std::nullopt, {"https://a.example/{}", "{} closed"},
                  std::nullopt, "https://a.example/{}");
  EXPECT_EQ(found.severity, Severity::warning);
  EXPECT_EQ(found.message, "The image at https://a.example/{} cannot be fetched: {} closed.");
}

}  // namespace
}  // namespace feedsmith
