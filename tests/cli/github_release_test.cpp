// --github-release against a GitHub of our own (github_api.h): the latest
// release, one by tag, the newest prerelease, several assets and --asset, the
// release's date and notes, the refusals (no .ipa asset, not found, the rate
// limit), a private repository whose token reaches the API host only, and a
// run that fails halfway leaving the file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "cli/github_api.h"
#include "fixtures/example_app.h"

namespace feedsmith::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

ExampleApp app(std::string identifier, std::string name, std::string version, std::string build) {
  ExampleApp example;
  example.identifier = std::move(identifier);
  example.displayName = std::move(name);
  example.version = std::move(version);
  example.build = std::move(build);
  return example;
}

struct Workspace {
  TestDir dir;
  std::filesystem::path tmp = dir / "tmp";
  std::filesystem::path source = dir / "source.json";
  FakeGitHub github;
  Workspace() {
    std::filesystem::create_directory(tmp);
    std::filesystem::create_directory(dir / "assets");
  }
  std::filesystem::path package(const std::string& name, const ExampleApp& example) {
    writeExampleIpa(dir / "assets" / name, example);
    return dir / "assets" / name;
  }
  RunResult run(const std::vector<std::string>& args, bool withToken = false) {
    return runFeedsmith(args, dir.path(),
                        {{"TMPDIR", tmp.string()},
                         {"GITHUB_API_URL", github.apiUrl()},
                         {"GITHUB_TOKEN", withToken ? FakeGitHub::kToken : ""}});
  }
  nlohmann::ordered_json document() const { return parsedFile(source); }
};

// A repository with a draft and a prerelease newer than its latest release, each with one package.
FakeRepository notesRepository(Workspace& w) {
  FakeRepository repo;
  repo.releases.push_back(
      {"v2.3",
       "draft",
       "",
       true,
       false,
       {{"Notes-2.3.ipa", w.package("Notes-2.3.ipa", app("com.Example.Notes", "My Notes", "2.3", "47"))}}});
  repo.releases.push_back(
      {"v2.2-beta",
       "Beta notes",
       "2026-12-01T10:00:00Z",
       false,
       true,
       {{"Notes-2.2.ipa", w.package("Notes-2.2.ipa", app("com.Example.Notes", "My Notes", "2.2", "46"))}}});
  repo.releases.push_back({"v2.1",
                           "Fixes.\r\n\r\n- Faster sync\r\n",
                           "2026-11-30T09:15:00Z",
                           false,
                           false,
                           {{"Notes.ipa", w.package("Notes.ipa", app("com.Example.Notes", "My Notes", "2.1", "45"))},
                            {"Notes.dSYM.zip", w.dir / "assets" / "none"}}});
  repo.releases.push_back(
      {"v2.0",
       "First.",
       "2026-10-01T08:00:00Z",
       false,
       false,
       {{"Notes-2.0.ipa", w.package("Notes-2.0.ipa", app("com.Example.Notes", "My Notes", "2.0", "44"))}}});
  return repo;
}

TEST(GitHubRelease, TakesTheLatestByTagOrPrereleaseWithItsAddressDateAndNotes) {
  Workspace w;
  w.github.add("me/notes", notesRepository(w));
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string version, tag, asset, date, notes;
  } cases[] = {
      {"the latest: neither the draft nor the prerelease",
       {"--github-release", "me/notes"},
       "2.1",
       "v2.1",
       "Notes.ipa",
       "2026-11-30T09:15:00Z",
       "Fixes.\n\n- Faster sync\n"},
      {"by tag",
       {"--github-release", "me/notes@v2.0"},
       "2.0",
       "v2.0",
       "Notes-2.0.ipa",
       "2026-10-01T08:00:00Z",
       "First."},
      {"the newest prerelease, never the draft",
       {"--github-release", "me/notes", "--prerelease"},
       "2.2",
       "v2.2-beta",
       "Notes-2.2.ipa",
       "2026-12-01T10:00:00Z",
       "Beta notes"},
      {"given values win",
       {"--github-release=me/notes", "--version-date", "2027-01-01", "--version-description", "Mine"},
       "2.1",
       "v2.1",
       "Notes.ipa",
       "2027-01-01",
       "Mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(w.source);
    std::vector<std::string> args = {"new", "-o", "source.json", "--identifier", "com.example.source"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = w.run(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "\u2705 Created new source at " + shown(w.source) + "\n");  // no upload reminder
    const auto version = w.document()["apps"][0]["versions"][0];
    EXPECT_EQ(version["version"], c.version);
    EXPECT_EQ(version["downloadURL"], w.github.downloadUrl("me/notes", c.tag, c.asset));
    EXPECT_EQ(version["date"], c.date);
    EXPECT_EQ(version["localizedDescription"], c.notes);
  }
  // Public downloads went through the web host's redirect to storage.
  bool redirected = false;
  for (const SeenRequest& seen : w.github.seen()) redirected |= seen.host == "storage";
  EXPECT_TRUE(redirected);
  EXPECT_TRUE(std::filesystem::is_empty(w.tmp));
}

TEST(GitHubRelease, ImportsEveryIpaAssetOrThoseAssetPicks) {
  Workspace w;
  FakeRepository repo;
  repo.releases.push_back({"v1",
                           "Both apps.",
                           "2026-11-30T09:15:00Z",
                           false,
                           false,
                           {{"Sketch.ipa", w.package("Sketch.ipa", app("com.Example.Sketch", "Sketch", "1.0", "1"))},
                            {"Notes.IPA", w.package("Notes.IPA", app("com.Example.Notes", "My Notes", "2.1", "45"))},
                            {"README.txt", w.dir / "assets" / "none"}}});
  w.github.add("me/apps", repo);
  writeFile(w.source, R"({"name":"S","identifier":"s","apps":[]})");
  const std::string path = shown(w.source);

  auto picked = w.run({"update", "source.json", "--github-release", "me/apps", "--asset", "Notes*"});
  ASSERT_EQ(picked.status, 0) << picked.out << picked.err;
  EXPECT_EQ(picked.out, "\u2705 Added app My Notes to source at " + path + "\n");

  auto both =
      w.run({"update", "source.json", "--github-release", "me/apps", "--download-url-base", "https://cdn.example/v1"});
  ASSERT_EQ(both.status, 0) << both.out << both.err;
  EXPECT_EQ(both.out, "\u2705 Added app Sketch to source at " + path + "\n" +
                          "\u2705 Modified app My Notes in source at " + path + "\n");
  const auto apps = w.document()["apps"];
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0]["versions"][0]["downloadURL"], "https://cdn.example/v1/Notes.IPA");
  EXPECT_EQ(apps[1]["versions"][0]["downloadURL"], "https://cdn.example/v1/Sketch.ipa");
}

TEST(GitHubRelease, RefusalsNameTheirCauseAndLeaveTheFileAsItWas) {
  Workspace w;
  FakeRepository docs;
  docs.releases.push_back(
      {"v1", "", "2026-11-30T09:15:00Z", false, false, {{"manual.pdf", w.dir / "assets" / "none"}}});
  w.github.add("me/docs", docs);
  FakeRepository limited = notesRepository(w);
  limited.rateLimited = 403;
  w.github.add("me/limited", limited);
  FakeRepository tooMany = notesRepository(w);
  tooMany.rateLimited = 429;
  w.github.add("me/toomany", tooMany);
  FakeRepository broken;  // the second package is gone from storage
  broken.releases.push_back({"v1",
                             "",
                             "2026-11-30T09:15:00Z",
                             false,
                             false,
                             {{"A.ipa", w.package("A.ipa", app("com.Example.A", "A", "1.0", "1"))},
                              {"B.ipa", w.dir / "assets" / "gone.ipa"}}});
  w.github.add("me/broken", broken);
  w.github.add("me/notes", notesRepository(w));
  FakeRepository page;  // the storage host answers with a sign-in page instead of the package
  writeFile(w.dir / "assets" / "signin.html", "<html><body>Sign in</body></html>");
  page.releases.push_back({"v1",
                           "",
                           "2026-11-30T09:15:00Z",
                           false,
                           false,
                           {{"App.ipa", w.dir / "assets" / "signin.html", "text/html; charset=utf-8"}}});
  w.github.add("me/page", page);

  const std::string before = R"({"name":"S","identifier":"s","apps":[]})";
  writeFile(w.source, before);
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--github-release", "me/docs"},
       "The release \"v1\" of me/docs has no .ipa asset; its assets are \"manual.pdf\"."},
      {{"--github-release", "me/notes", "--asset", "*.zip"},
       "No .ipa asset of release \"v2.1\" of me/notes matches --asset \"*.zip\"; its .ipa assets are \"Notes.ipa\"."},
      {{"--github-release", "me/absent"},
       "GitHub found no latest release of me/absent: the repository or the release does not exist, or the "
       "repository is private and GITHUB_TOKEN is not set."},
      {{"--github-release", "me/notes@v9"},
       "GitHub found no release \"v9\" of me/notes: the repository or the release does not exist, or the "
       "repository is private and GITHUB_TOKEN is not set."},
      {{"--github-release", "me/limited"},
       "GitHub's API at " + w.github.apiUrl() +
           " refused to answer for the latest release of me/limited: its rate "
           "limit is reached. It is reset at 2027-01-15T08:00:00Z. Set GITHUB_TOKEN to a token for a higher limit."},
      {{"--github-release", "me/toomany", "--prerelease"},
       "GitHub's API at " + w.github.apiUrl() +
           " refused to answer for the newest release of me/toomany: its rate "
           "limit is reached. It is reset at 2027-01-15T08:00:00Z. Set GITHUB_TOKEN to a token for a higher limit."},
      {{"--github-release", "me/broken"},
       "Failed to download the .ipa at " + w.github.downloadUrl("me/broken", "v1", "B.ipa") +
           ": the server answered 404 Not Found."},
      {{"--github-release", "me/page"},
       "The .ipa at " + w.github.downloadUrl("me/page", "v1", "App.ipa") +
           " is a web page (text/html; charset=utf-8), not a zip archive: give the address of the package itself, "
           "not of a page that links to it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"update", "source.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = w.run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "\u274C Unable to update source.\n" + c.message + "\n");
    EXPECT_EQ(readFile(w.source), before);
    // Scripts get the same failure as JSON.
    args.push_back("--format=json");
    auto json = w.run(args);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json({{"error", c.message}}));
  }
  EXPECT_TRUE(std::filesystem::is_empty(w.tmp));

  const struct {
    std::vector<std::string> options;
    std::string message;
  } usage[] = {
      {{"--github-release", "me"}, "The value 'me' is invalid for '--github-release <owner/repo[@tag]>'"},
      {{"--github-release", "me/notes@"}, "The value 'me/notes@' is invalid"},
      {{"--github-release", "../x/y"}, "The value '../x/y' is invalid"},
      {{"--asset", "*.ipa"}, "--asset needs --github-release."},
      {{"--github-release", "me/notes@v1", "--prerelease"}, "--prerelease picks the newest release"},
  };
  for (const auto& c : usage) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"update", "source.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = w.run(args);
    EXPECT_EQ(r.status, 64);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST(GitHubRelease, APrivateRepositorysTokenReachesTheApiHostOnly) {
  Workspace w;
  FakeRepository secret = notesRepository(w);
  secret.isPrivate = true;
  w.github.add("me/secret", secret);

  auto without = w.run({"new", "-o", "source.json", "--github-release", "me/secret"});
  EXPECT_EQ(without.status, 1);
  EXPECT_THAT(without.out, HasSubstr("or the repository is private and GITHUB_TOKEN is not set."));
  EXPECT_FALSE(std::filesystem::exists(w.source));

  auto with = w.run({"new", "-o", "source.json", "--github-release", "me/secret", "--format", "json"}, true);
  ASSERT_EQ(with.status, 0) << with.out << with.err;
  const std::string warning =
      "me/secret is a private repository: clients cannot download its packages from the downloadURL, the asset's "
      "address on GitHub.";
  EXPECT_THAT(with.err, HasSubstr("\u26A0\uFE0F " + warning + "\n"));
  EXPECT_EQ(nlohmann::json::parse(with.out)["warnings"], nlohmann::json::array({warning}));
  // Published under its public address all the same.
  EXPECT_EQ(w.document()["apps"][0]["versions"][0]["downloadURL"],
            w.github.downloadUrl("me/secret", "v2.1", "Notes.ipa"));

  bool fromStorage = false;
  for (const SeenRequest& seen : w.github.seen()) {
    SCOPED_TRACE(seen.host + seen.path);
    if (seen.host == "api" && seen.path.find("/assets/") != std::string::npos) {
      EXPECT_EQ(seen.accept, "application/octet-stream");
      EXPECT_EQ(seen.authorization, "Bearer " + FakeGitHub::kToken);
    } else if (seen.host == "api") {
      EXPECT_EQ(seen.accept, "application/vnd.github+json");
    } else {
      fromStorage = true;
      EXPECT_EQ(seen.authorization, "");  // the redirect to storage goes without it
    }
  }
  EXPECT_TRUE(fromStorage);
  // Never shown, logged or written.
  for (const std::string& text : {with.out, with.err, readFile(w.source)})
    EXPECT_THAT(text, Not(HasSubstr(FakeGitHub::kToken)));
}

}  // namespace
}  // namespace feedsmith::testing
