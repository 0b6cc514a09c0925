// Packages as a release brings them: several in one run (repeated, or a
// folder), at addresses fetched together, published under one base address,
// with release notes from a file or standard input, and each app pruned to its
// newest versions. A run that fails halfway leaves the file as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/digest.h"
#include "fixtures/example_app.h"

namespace feedsmith::testing {
namespace {

// Expected once per run, after the lines for the packages, when an imported version has no address
// of its own. The output is compared as a whole, so any change to the program's wording has to be
// made here too.
const std::string kRemindVersion =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in the "
    "source.\n";
// Expected as the last line when new creates a source without --identifier. The update runs below
// do not print it, even for sources that have no identifier.
const std::string kIdentifierReminder =
    "\u26A0\uFE0F Remember to set the source's `identifier` before you publish it (--identifier): clients keep "
    "subscriptions by it, so it must not change afterwards.\n";

// Sets only what the tests tell packages apart by; everything else keeps the defaults of
// ExampleApp. Two packages with the same identifier are versions of one app.
ExampleApp app(std::string identifier, std::string name, std::string version, std::string build) {
  ExampleApp example;
  example.identifier = std::move(identifier);
  example.displayName = std::move(name);
  example.version = std::move(version);
  example.build = std::move(build);
  return example;
}

// Serves the packages of a folder at /ipa/<name>; any other path answers 404.
class PackageServer {
 public:
  // The handler is registered and the port bound before the thread starts, so url() is correct as
  // soon as the constructor returns. The handler and the thread both keep this pointer, so the
  // object must stay where it was built.
  explicit PackageServer(std::filesystem::path folder) : folder_(std::move(folder)) {
    server_.Get(R"(/ipa/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the file is looked up, so a request answered with 404 counts as well.
      ++requests_;
      const std::filesystem::path file = folder_ / std::string(req.matches[1]);
      if (!std::filesystem::is_regular_file(file)) {
        res.status = 404;
        return;
      }
      res.set_content(readFile(file), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes the listening call return, which lets join() finish. The join has to happen here:
  // destroying a thread that is still joinable ends the process, and the handler uses the other
  // members until the server has stopped.
  ~PackageServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/ipa/" + name;
  }
  int requests() const { return requests_; }

 private:
  std::filesystem::path folder_;
  httplib::Server server_;
  int port_ = 0;
  // Atomic because the handler runs on the server's threads while the test reads the count from
  // its own.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A directory for one test with the source and a private temporary folder in it. The order of the
// members matters, since tmp and source are built from dir.
struct Workspace {
  TestDir dir;
  std::filesystem::path tmp = dir / "tmp";
  std::filesystem::path source = dir / "source.json";
  Workspace() { std::filesystem::create_directory(tmp); }
  // Runs inside the directory, so tests can use relative names, and points TMPDIR at tmp. Whatever
  // a run leaves behind there shows up when a test checks that the folder is empty. An input of
  // nullopt means none is supplied, which differs from supplying an empty string.
  RunResult run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
    return runFeedsmithWithInput(args, dir.path(), input, {{"TMPDIR", tmp.string()}});
  }
  // Reads the file anew on each call, so it shows the state after the latest run.
  nlohmann::ordered_json document() const { return parsedFile(source); }
};

TEST(PackageAddress, TheAddressOfAnIpaReplacesTheDownloadURLOfAListedVersion) {
  Workspace w;
  std::filesystem::create_directory(w.dir / "served");
  writeExampleIpa(w.dir / "served" / "Notes.ipa");
  // Copied instead of written a second time, so the local and the served package are the same
  // bytes and the update meets the version it already lists.
  std::filesystem::copy_file(w.dir / "served" / "Notes.ipa", w.dir / "Notes.ipa");
  PackageServer server(w.dir / "served");

  ASSERT_EQ(w.run({"new", "--ipa", "Notes.ipa", "-o", "source.json"}).status, 0);
  // With neither an address nor a base given, new writes this example address followed by the file
  // name. The update below has to replace it.
  EXPECT_EQ(w.document()["apps"][0]["versions"][0]["downloadURL"], "https://example.com/Notes.ipa");

  auto r = w.run({"update", "source.json", "--ipa", server.url("Notes.ipa")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The version is already listed, so the line says "Modified" and names no new version. There is
  // no reminder to upload either, because the address is known.
  EXPECT_EQ(r.out, "\u2705 Modified app My Notes in source at " + shown(w.source) + "\n");
  EXPECT_EQ(w.document()["apps"][0]["versions"][0]["downloadURL"], server.url("Notes.ipa"));

  // --version-download-url still wins, and so does --download-url-base.
  auto given =
      w.run({"update", "source.json", "--ipa", server.url("Notes.ipa"), "--version-download-url", "https://cdn/n.ipa"});
  ASSERT_EQ(given.status, 0) << given.out << given.err;
  EXPECT_EQ(w.document()["apps"][0]["versions"][0]["downloadURL"], "https://cdn/n.ipa");
  auto based =
      w.run({"update", "source.json", "--ipa", server.url("Notes.ipa"), "--download-url-base", "https://cdn/r1"});
  ASSERT_EQ(based.status, 0) << based.out << based.err;
  EXPECT_EQ(w.document()["apps"][0]["versions"][0]["downloadURL"], "https://cdn/r1/Notes.ipa");
  // One version after three updates: each run changed the listed one instead of adding another.
  ASSERT_EQ(w.document()["apps"][0]["versions"].size(), 1u);
  // Three of the runs downloaded the package, and none may leave its copy behind.
  EXPECT_TRUE(std::filesystem::is_empty(w.tmp));
}

TEST(SeveralPackages, AFolderMeansEveryIpaInItSortedByNameWithOneLineEach) {
  Workspace w;
  auto release = w.dir / "release";
  std::filesystem::create_directory(release);
  // The names are chosen so that sorting by name puts version 2.2 before 2.1, which makes the
  // second one an older version when it is added. The ending in capitals must be accepted as well.
  writeExampleIpa(release / "b Notes 2.2.IPA", app("com.Example.Notes", "My Notes", "2.2", "46"));
  writeExampleIpa(release / "a Sketch.ipa", app("com.Example.Sketch", "Sketch", "1.0", "1"));
  writeExampleIpa(release / "c Notes 2.1.ipa", app("com.Example.Notes", "My Notes", "2.1", "45"));
  writeFile(release / "._a Sketch.ipa", "resource fork");  // hidden: left out
  writeFile(release / "notes.txt", "not a package");
  std::filesystem::create_directory(release / "d.ipa");  // a folder named like a package is none

  auto created = w.run({"new", "--ipa", "release", "-o", "source.json", "--download-url-base", "https://cdn/r"});
  ASSERT_EQ(created.status, 0) << created.out << created.err;
  const std::string path = shown(w.source);
  // Sorted by name, Sketch comes first, then Notes 2.2 as a new app, then Notes 2.1 as an older
  // version of it. The base gives every version an address, so only the reminder about the
  // identifier follows.
  EXPECT_EQ(created.out, "\u2705 Created new source at " + path + "\n" + "\u2705 Added app Sketch to source at " +
                             path + "\n" + "\u2705 Added app My Notes to source at " + path + "\n" +
                             "\u2705 Added older version 2.1 (45) of My Notes to source at " + path + "\n" +
                             kIdentifierReminder);
  auto document = w.document();
  EXPECT_EQ(document["name"], "Sketch Source");                    // named after the first package
  // "com.Example.Sketch" is put in lower case and ".source" is added to it.
  EXPECT_EQ(document["identifier"], "com.example.sketch.source");  // and identified after it
  ASSERT_EQ(document["apps"].size(), 2u);
  // File names are percent-encoded when joined to the base, so the space in "a Sketch.ipa" becomes
  // "%20".
  EXPECT_EQ(document["apps"][0]["versions"][0]["downloadURL"], "https://cdn/r/a%20Sketch.ipa");
  auto notes = document["apps"][1]["versions"];
  ASSERT_EQ(notes.size(), 2u);  // newest first, whatever the order of their file names
  EXPECT_EQ(notes[0]["downloadURL"], "https://cdn/r/b%20Notes%202.2.IPA");
  EXPECT_EQ(notes[1]["downloadURL"], "https://cdn/r/c%20Notes%202.1.ipa");

  // update takes repeated --ipa alike: one line per package, one reminder for those without an address.
  writeExampleIpa(w.dir / "Notes-2.3.ipa", app("com.Example.Notes", "My Notes", "2.3", "47"));
  auto updated = w.run({"update", "source.json", "--ipa", "Notes-2.3.ipa", "--ipa", "release/a Sketch.ipa"});
  ASSERT_EQ(updated.status, 0) << updated.out << updated.err;
  // 2.3 is newer than what is listed, so Notes is "Updated", while Sketch 1.0 (1) is already there
  // and only "Modified". The lines follow the order of the options, not the names of the files.
  EXPECT_EQ(updated.out, "\u2705 Updated app My Notes to version 2.3 (47) in source at " + path + "\n" +
                             "\u2705 Modified app Sketch in source at " + path + "\n" + kRemindVersion);
  EXPECT_TRUE(std::filesystem::is_empty(w.tmp));
}

TEST(SeveralPackages, AddressesAreFetchedTogetherAndPublishedAsGiven) {
  Workspace w;
  auto served = w.dir / "served";
  std::filesystem::create_directory(served);
  writeExampleIpa(served / "Notes.ipa");
  writeExampleIpa(served / "Sketch.ipa", app("com.Example.Sketch", "Sketch", "1.0", "1"));
  PackageServer server(served);
  writeFile(w.source, R"({"name": "Team", "apps": []})");

  auto r = w.run({"update", "source.json", "--ipa", server.url("Notes.ipa"), "--ipa", server.url("Sketch.ipa")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The lines follow the command line, whichever download finishes first. No reminder is expected,
  // because the address a package came from becomes its download URL.
  EXPECT_EQ(r.out, "\u2705 Added app My Notes to source at " + shown(w.source) + "\n" +
                       "\u2705 Added app Sketch to source at " + shown(w.source) + "\n");
  // auto makes a copy here. The document is a temporary, so a reference into it would not outlive
  // this line.
  auto apps = w.document()["apps"];
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0]["versions"][0]["downloadURL"], server.url("Notes.ipa"));
  EXPECT_EQ(apps[1]["versions"][0]["downloadURL"], server.url("Sketch.ipa"));
  // The digest is taken from the served file, so it matches only if the package arrived complete
  // and was not mixed up with the one fetched beside it.
  EXPECT_EQ(apps[1]["versions"][0]["sha256"], sha256HexOfFile(served / "Sketch.ipa"));
  // One request for each package, so neither is fetched a second time to learn its size or digest.
  EXPECT_EQ(server.requests(), 2);
  EXPECT_TRUE(std::filesystem::is_empty(w.tmp));
}

TEST(SeveralPackages, EachImportedReleaseIsAnnouncedAndCanBeFeatured) {
  Workspace w;
  writeExampleIpa(w.dir / "Notes.ipa", app("com.Example.Notes", "My Notes", "2.2", "46"));
  writeExampleIpa(w.dir / "Sketch.ipa", app("com.Example.Sketch", "Sketch", "1.0", "1"));
  writeFile(w.source, R"({"name": "Team", "apps": []})");
  const std::string path = shown(w.source);

  // Both apps are listed by the time the featured list is checked, though the file had neither.
  auto r = w.run({"update", "source.json", "--ipa", "Notes.ipa", "--ipa", "Sketch.ipa", "--download-url-base",
                  "https://cdn/r", "--announce", "--featured-apps", "com.Example.Sketch", "com.Example.Notes"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // All the app lines come before the first news line. Each news identifier joins bundle
  // identifier, version and build: com.Example.Notes, 2.2 and 46 give "com.Example.Notes-2.2-46".
  EXPECT_EQ(r.out, "\u2705 Added app My Notes to source at " + path + "\n" + "\u2705 Added app Sketch to source at " +
                       path + "\n" + "\u2705 Added news com.Example.Notes-2.2-46 to source at " + path + "\n" +
                       "\u2705 Added news com.Example.Sketch-1.0-1 to source at " + path + "\n");
  auto document = w.document();
  ASSERT_EQ(document["news"].size(), 2u);
  EXPECT_EQ(document["news"][0]["appID"], "com.Example.Notes");
  EXPECT_EQ(document["news"][1]["appID"], "com.Example.Sketch");
  // The list keeps the order given to --featured-apps, which is the reverse of the order of
  // import.
  EXPECT_EQ(document["featuredApps"].dump(), R"(["com.Example.Sketch","com.Example.Notes"])");
  EXPECT_TRUE(std::filesystem::is_empty(w.tmp));
}

TEST(SeveralPackages, AnyFailureLeavesTheFileAsItWas) {
  Workspace w;
  auto served = w.dir / "served";
  std::filesystem::create_directory(served);
  writeExampleIpa(served / "Notes.ipa");
  PackageServer server(served);
  writeExampleIpa(w.dir / "Notes.ipa");
  writeFile(w.dir / "garbage.ipa", "not a zip");
  std::filesystem::create_directory(w.dir / "empty");
  const std::string text = R"({"name": "Team", "apps": []})";

  // In every row the first package is a good one, so the failure comes from what follows it. The
  // last row fails as a usage error, because a single --version-download-url cannot serve two
  // packages.
  const struct {
    std::vector<std::string> packages;
    int status;
  } cases[] = {
      {{"--ipa", "Notes.ipa", "--ipa", "garbage.ipa"}, 1},                          // the second package is damaged
      {{"--ipa", server.url("Notes.ipa"), "--ipa", server.url("Missing.ipa")}, 1},  // the second address is 404
      {{"--ipa", "Notes.ipa", "--ipa", "empty"}, 1},                                // a folder without packages
      {{"--ipa", "Notes.ipa", "--ipa", "Notes.ipa", "--version-download-url", "https://cdn/x.ipa"}, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packages.back());
    // Written again for each row, so every comparison below starts from the same bytes.
    writeFile(w.source, text);
    std::vector<std::string> args = {"update", "source.json"};
    args.insert(args.end(), c.packages.begin(), c.packages.end());
    auto r = w.run(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == 1) {
      EXPECT_EQ(firstLine(r.out), "\u274C Unable to update source.");
    }
    EXPECT_EQ(readFile(w.source), text);
    // Matters most for the row with two addresses: the package that did arrive must be removed
    // although the other one failed.
    EXPECT_TRUE(std::filesystem::is_empty(w.tmp));
  }
  // Repeats the row with the empty folder to check its full message, which names the folder by its
  // absolute path although it was typed as "empty".
  auto missing = w.run({"update", "source.json", "--ipa", "Notes.ipa", "--ipa", "empty"});
  EXPECT_EQ(missing.out,
            "\u274C Unable to update source.\nThe folder \"" + (w.dir / "empty").string() + "\" holds no .ipa file.\n");
}

TEST(ReleaseNotes, AreReadFromAFileOrStandardInputWithOneFinalLineBreakTrimmed) {
  Workspace w;
  writeExampleIpa(w.dir / "Notes.ipa");
  // Exactly one final line break goes, and "\r\n" counts as one: "- one\n- two\n\n" keeps its
  // first closing break. Text without a break is unchanged, and an empty file gives an empty
  // description, not a missing one.
  const struct {
    const char* name;
    std::string bytes;
    bool standardInput;
    std::string notes;
  } cases[] = {
      {"unix", "Fixed sync.\n", false, "Fixed sync."},
      {"windows", "Fixed sync.\r\n", false, "Fixed sync."},
      {"two breaks", "- one\n- two\n\n", false, "- one\n- two\n"},
      {"none", "caf\xC3\xA9", false, "caf\xC3\xA9"},
      {"empty", "", false, ""},
      {"standard input", "From a pipe.\n", true, "From a pipe."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For standard input no file is written, and notes.md still holds the empty text of the row
    // before. The expected words can therefore only have come through the pipe.
    if (!c.standardInput) writeFile(w.dir / "notes.md", c.bytes);
    // --force: each case writes the source afresh over the one before.
    auto r = w.run({"new", "--force", "--ipa", "Notes.ipa", "-o", "source.json", "--version-description-file",
                    c.standardInput ? "-" : "notes.md"},
                   c.standardInput ? std::optional<std::string>(c.bytes) : std::nullopt);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(w.document()["apps"][0]["versions"][0]["localizedDescription"], c.notes);
  }

  // Refused notes fail before anything is imported or written.
  const std::string text = R"({"name": "Team", "apps": []})";
  // The byte E9 opens a longer sequence in UTF-8 and is followed by a plain line break, so the
  // text is not valid. The row with the NUL passes its length, 3, because a string built from the
  // literal alone would stop at "a".
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } refused[] = {
      {"latin-1", "caf\xE9\n", "The file \"" + (w.dir / "notes.md").string() + "\" is not UTF-8 text."},
      {"nul", std::string("a\0b", 3), "The file \"" + (w.dir / "notes.md").string() + "\" holds a NUL character."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    writeFile(w.source, text);
    writeFile(w.dir / "notes.md", c.bytes);
    auto r = w.run({"update", "source.json", "--ipa", "Notes.ipa", "--version-description-file", "notes.md"});
    EXPECT_EQ(r.status, 1);
    // The output holds only the headline and the reason, with no line about an app, although the
    // package itself is a good one.
    EXPECT_EQ(r.out, "\u274C Unable to update source.\n" + c.reason + "\n");
    EXPECT_EQ(readFile(w.source), text);
  }
  auto absent = w.run({"update", "source.json", "--ipa", "Notes.ipa", "--version-description-file", "none.md"});
  EXPECT_EQ(absent.status, 1);
  // The file still holds the text written for the last refused row, so a notes file that does not
  // exist must leave it alone as well.
  EXPECT_EQ(readFile(w.source), text);
}

TEST(KeepVersions, PrunesEachAppTheRunImportsOrEditsAndSaysWhatItDropped) {
  Workspace w;
  // Notes lists three versions, newest first, and 1.0 has no build number. The second app is there
  // to show that a run leaves alone what it neither imports nor edits.
  writeFile(w.source, R"({"name": "Team", "apps": [
    {"name": "My Notes", "bundleIdentifier": "com.Example.Notes", "versions": [
      {"version": "2.1", "buildVersion": "45", "date": "2024-03-01", "downloadURL": "https://cdn/21.ipa", "size": 1},
      {"version": "2.0", "buildVersion": "40", "date": "2024-02-01", "downloadURL": "https://cdn/20.ipa", "size": 1},
      {"version": "1.0", "date": "2024-01-01", "downloadURL": "https://cdn/10.ipa", "size": 1}]},
    {"name": "Other", "bundleIdentifier": "com.other", "versions": [
      {"version": "3", "date": "2024-01-01", "downloadURL": "https://cdn/o3.ipa", "size": 1},
      {"version": "2", "date": "2023-01-01", "downloadURL": "https://cdn/o2.ipa", "size": 1}]}]})");
  writeExampleIpa(w.dir / "Notes-2.2.ipa", app("com.Example.Notes", "My Notes", "2.2", "46"));
  const std::string path = shown(w.source);

  auto r = w.run({"update", "source.json", "--ipa", "Notes-2.2.ipa", "--version-download-url", "https://cdn/22.ipa",
                  "--keep-versions", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The import comes first and makes four versions: 2.2, 2.1, 2.0 and 1.0. Keeping two drops the
  // last two, with one line for each. The build is shown in brackets only where the version has
  // one, so 1.0 stands alone.
  EXPECT_EQ(r.out, "\u2705 Updated app My Notes to version 2.2 (46) in source at " + path + "\n" +
                       "\u2705 Removed version 2.0 (40) of app My Notes from source at " + path + "\n" +
                       "\u2705 Removed version 1.0 of app My Notes from source at " + path + "\n");
  auto document = w.document();
  ASSERT_EQ(document["apps"][0]["versions"].size(), 2u);
  EXPECT_EQ(document["apps"][0]["versions"][0]["version"], "2.2");
  EXPECT_EQ(document["apps"][0]["versions"][1]["version"], "2.1");
  EXPECT_EQ(document["apps"][1]["versions"].size(), 2u);  // not part of the run

  // An edit without a package prunes the app it edits; an app within the limit loses nothing.
  auto edited =
      w.run({"update", "source.json", "--bundle-id", "com.other", "--app-name", "Other Two", "--keep-versions", "1"});
  ASSERT_EQ(edited.status, 0) << edited.out << edited.err;
  // The removal line already uses the new name, so the edit is applied before the app is pruned.
  EXPECT_EQ(edited.out, "\u2705 Modified app Other Two in source at " + path + "\n" +
                            "\u2705 Removed version 2 of app Other Two from source at " + path + "\n");
  auto kept =
      w.run({"update", "source.json", "--bundle-id", "com.other", "--app-name", "Other", "--keep-versions", "5"});
  // Only version 3 is left by now, well within the limit of 5, so no removal line appears.
  EXPECT_EQ(kept.out, "\u2705 Modified app Other in source at " + path + "\n");

  // With nothing imported or edited it has nothing to prune, and says so.
  auto idle = w.run({"update", "source.json", "--keep-versions", "1"});
  ASSERT_EQ(idle.status, 0);
  // A warning, not an error: it goes to standard error and the status stays 0.
  EXPECT_EQ(idle.err, "\u26A0\uFE0F --keep-versions has no effect without --ipa or --bundle-id.\n");
  // Notes still has two versions although the limit was 1, so without an app to work on the option
  // removes nothing.
  EXPECT_EQ(w.document()["apps"][0]["versions"].size(), 2u);
}

TEST(KeepVersions, KeepsTheNewestByVersionOrderWhereverTheSourceListsThem) {
  Workspace w;
  // Oldest first, as some hand-kept sources list them; two builds of 2.0, the later one first.
  writeFile(w.source, R"({"name": "Team", "apps": [
    {"name": "My Notes", "bundleIdentifier": "com.Example.Notes", "versions": [
      {"version": "1.9", "date": "2024-01-01", "downloadURL": "https://cdn/19.ipa", "size": 1},
      {"version": "2.0", "buildVersion": "41", "date": "2024-02-02", "downloadURL": "https://cdn/20b.ipa", "size": 1},
      {"version": "1.10", "date": "2024-01-15", "downloadURL": "https://cdn/110.ipa", "size": 1},
      {"version": "2.0", "buildVersion": "40", "date": "2024-02-01", "downloadURL": "https://cdn/20a.ipa", "size": 1}]}]})");
  const std::string path = shown(w.source);

  // --bundle-id alone is enough to choose the app for pruning; no other member has to be changed,
  // and the app is still reported as modified.
  auto r = w.run({"update", "source.json", "--bundle-id", "com.Example.Notes", "--keep-versions", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // 1.10 is newer than 1.9 as numbers go; the dropped are named in the order they stood.
  EXPECT_EQ(r.out, "\u2705 Modified app My Notes in source at " + path + "\n" +
                       "\u2705 Removed version 1.9 of app My Notes from source at " + path + "\n" +
                       "\u2705 Removed version 1.10 of app My Notes from source at " + path + "\n");
  auto versions = w.document()["apps"][0]["versions"];
  ASSERT_EQ(versions.size(), 2u);  // the kept stay where they stood
  // Build 41 stays ahead of build 40 as in the source: pruning takes entries out but does not sort
  // those that remain.
  EXPECT_EQ(versions[0]["buildVersion"], "41");
  EXPECT_EQ(versions[1]["buildVersion"], "40");
}

}  // namespace
}  // namespace feedsmith::testing
