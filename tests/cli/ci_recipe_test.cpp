// The README's CI workflow, run: its steps are read from the README itself
// and run one after the other with bash, as a runner would, against a GitHub
// of our own (github_api.h) and a bare repository to push to. Only the step
// that installs feedsmith is left out: the built binary is on PATH instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "cli/github_api.h"
#include "fixtures/example_app.h"

namespace feedsmith::testing {
namespace {

struct Step {
  std::string name, script;
};

// The steps of the first yaml block after "## Use in CI" that have a script.
std::vector<Step> workflowSteps(const std::string& readme) {
  const std::size_t section = readme.find("## Use in CI");
  const std::size_t open = readme.find("```yaml\n", section);
  const std::size_t close = readme.find("\n```", open + 8);
  if (section == std::string::npos || open == std::string::npos || close == std::string::npos) return {};
  std::istringstream lines(readme.substr(open + 8, close - open - 8));
  std::vector<Step> steps;
  std::size_t scriptIndent = 0;  // while reading a "run: |" block: the indentation of its lines
  bool inBlock = false;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    const std::string text = indent == std::string::npos ? "" : line.substr(indent);
    if (inBlock) {
      if (indent != std::string::npos && indent >= scriptIndent) {
        steps.back().script += line.substr(scriptIndent) + "\n";
        continue;
      }
      inBlock = false;
    }
    if (text.rfind("- ", 0) == 0) steps.push_back({});
    const std::string item = text.rfind("- ", 0) == 0 ? text.substr(2) : text;
    if (steps.empty()) continue;
    if (item.rfind("name: ", 0) == 0) steps.back().name = item.substr(6);
    if (item == "run: |") {
      inBlock = true;
      scriptIndent = indent + (text.rfind("- ", 0) == 0 ? 2 : 0) + 2;
    } else if (item.rfind("run: ", 0) == 0) {
      steps.back().script = item.substr(5) + "\n";
    }
  }
  std::erase_if(steps, [](const Step& s) { return s.script.empty(); });
  return steps;
}

struct Shell {
  int status = -1;
  std::string output;
};

// `script` run by bash -e in `dir` with `exports` ("NAME=value" lines, already quoted).
Shell runScript(const std::filesystem::path& scratch, const std::filesystem::path& dir, const std::string& exports,
                const std::string& script) {
  writeFile(scratch / "step.sh", exports + "cd '" + dir.string() + "'\n" + script);
  const std::string command =
      "bash -e '" + (scratch / "step.sh").string() + "' >'" + (scratch / "step.out").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(scratch / "step.out")};
}

TEST(CiRecipe, TheReadmeWorkflowListsAPublishedReleaseAndCommitsTheSource) {
  const std::vector<Step> steps = workflowSteps(readFile(std::filesystem::path(FEEDSMITH_SOURCE_DIR) / "README.md"));
  ASSERT_GE(steps.size(), 4u) << "the README's workflow was not found";

  TestDir dir;
  FakeGitHub github;
  FakeRepository repo;
  writeExampleIpa(dir / "Notes.ipa");
  repo.releases.push_back(
      {"v2.1", "Faster sync.", "2026-11-30T09:15:00Z", false, false, {{"Notes.ipa", dir / "Notes.ipa"}}});
  github.add("me/notes", repo);

  const std::filesystem::path scratch = dir / "scratch", remote = dir / "remote.git", work = dir / "work";
  std::filesystem::create_directories(scratch);
  const std::string exports = "export HOME='" + scratch.string() + "' GIT_CONFIG_NOSYSTEM=1\n" + "export PATH='" +
                              feedsmithBinary().parent_path().string() + "':\"$PATH\"\n" + "export GITHUB_API_URL='" +
                              github.apiUrl() + "' GITHUB_REPOSITORY=me/notes TAG=v2.1\n" + "export GITHUB_TOKEN='" +
                              FakeGitHub::kToken + "' TMPDIR='" + scratch.string() + "'\n";
  // What actions/checkout leaves: a clone of the default branch, with a source listing no app yet.
  Shell setup = runScript(scratch, dir.path(), exports,
                          "git init -q --bare -b main remote.git\ngit clone -q remote.git work 2>/dev/null\ncd work\n"
                          "mkdir site\nfeedsmith new -o site/source.json --name 'Notes Apps' >/dev/null\n"
                          "git add site && git -c user.name=t -c user.email=t@t commit -qm start && git push -q\n");
  ASSERT_EQ(setup.status, 0) << setup.output;

  for (int round = 0; round < 2; ++round) {  // a job run again for the same release changes nothing more
    for (const Step& step : steps) {
      if (step.name == "Install feedsmith") continue;
      SCOPED_TRACE(step.name + ": " + step.script);
      Shell shell = runScript(scratch, work, exports, step.script);
      ASSERT_EQ(shell.status, 0) << shell.output;
      EXPECT_THAT(shell.output, ::testing::Not(::testing::HasSubstr(FakeGitHub::kToken)));
    }
  }

  Shell pushed = runScript(scratch, remote, exports, "git show main:site/source.json\ngit rev-list --count main >&2\n");
  ASSERT_EQ(pushed.status, 0) << pushed.output;
  EXPECT_THAT(pushed.output, ::testing::EndsWith("2\n"));  // the start and one commit of the release
  const auto source = nlohmann::json::parse(pushed.output.substr(0, pushed.output.rfind('}') + 1));
  const auto version = source["apps"][0]["versions"][0];
  EXPECT_EQ(version["version"], "2.1");
  EXPECT_EQ(version["downloadURL"], github.downloadUrl("me/notes", "v2.1", "Notes.ipa"));
  EXPECT_EQ(version["date"], "2026-11-30T09:15:00Z");
  EXPECT_EQ(version["localizedDescription"], "Faster sync.");
  EXPECT_EQ(source["news"].size(), 1u);
  for (const SeenRequest& seen : github.seen()) {
    if (seen.host != "api") {
      EXPECT_EQ(seen.authorization, "") << seen.host << seen.path;
    }
  }
}

}  // namespace
}  // namespace feedsmith::testing
