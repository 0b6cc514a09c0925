// Concurrent updates of one source: twelve runs started together, each adding
// a different app, must all land; before the lock, each wrote back what it had
// read and eleven apps were lost while every run reported success.
#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/ipa_builder.h"
#include "source/document.h"
#include "fixtures/source_text.h"

namespace feedsmith::testing {
namespace {

using testing::parsedSourceDocument;

constexpr int kRuns = 12;

TEST(ConcurrentUpdate, TwelveRunsAddingDifferentAppsAllLand) {
  TestDir dir;
  writeFile(dir / "s.json", R"({"name":"Shared","apps":[]})");
  std::set<std::string> expected;
  for (int i = 0; i < kRuns; ++i) {
    IpaContents ipa;
    const std::string identifier = "com.example.app" + std::to_string(i);
    ipa.app = minimalBundle(identifier, "App" + std::to_string(i));
    writeIpa(dir / ("a" + std::to_string(i) + ".ipa"), ipa);
    expected.insert(identifier);
  }

  std::vector<std::future<RunResult>> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.push_back(std::async(std::launch::async, [&dir, i] {
      return runFeedsmith({"update", "s.json", "--ipa", "a" + std::to_string(i) + ".ipa", "--version-download-url",
                           "https://example.com/a.ipa"},
                          dir.path());
    }));
  for (int i = 0; i < kRuns; ++i) {
    RunResult run = runs[i].get();
    EXPECT_EQ(run.status, 0) << i << ": " << run.out;
    EXPECT_EQ(firstLine(run.out).rfind("\u2705 Added app App" + std::to_string(i) + " to source at ", 0), 0u)
        << run.out;
  }

  const json::Document document = parsedSourceDocument(readFile(dir / "s.json"));
  const json::Value& source = document.root();
  std::set<std::string> landed;
  for (const json::Value& app : source.find("apps")->elements())
    landed.insert(std::string(app.find("bundleIdentifier")->text()));
  EXPECT_EQ(landed, expected);
  EXPECT_EQ(source.find("apps")->size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(source.find("name")->text(), "Shared");
  // No temporary file of any run is left beside the source.
  for (const std::string& name : entriesOf(dir.path())) EXPECT_NE(name.front(), '.') << name;
}

}  // namespace
}  // namespace feedsmith::testing
