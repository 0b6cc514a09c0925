// Replacing a file atomically: modes, symbolic links, and failures that leave nothing behind.
#include "source/atomic_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "fixtures/source_text.h"
#include "fixtures/test_dir.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;
using testing::asSourceDocument;
using testing::Json;
using testing::readFile;
using testing::TestDir;
using testing::writeFile;

// Lists hidden names as well, so a temporary file left behind shows up whatever it is called. The
// tests compare this set with the names they expect.
std::set<std::string> entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
// type. stat() follows links, so a link reports the mode of the file it names.
mode_t modeOf(const fs::path& path) {
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The umask belongs to the whole process, so it must be put back even when an ASSERT leaves the
// test early.
class ScopedUmask {
 public:
  // umask() returns the old mask while setting the new one, so one call both saves and replaces
  // it.
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// A source holding `text`, written as the commands write every source: rendered from its tree.
Json holding(std::string text) { return Json{{"text", std::move(text)}}; }

std::string failureOf(std::string_view text, const fs::path& target) {
  try {
    writeDocumentTree(asSourceDocument(holding(std::string(text))).root(), target);
  } catch (const FileError& error) {
    return error.what();
  }
  return "(no failure)";
}

TEST(AtomicWriteTest, NewFileGetsTheUsualModeLessTheUmask) {
  struct Case {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0666}, {0777, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    TestDir dir;
    ScopedUmask mask(c.umask);
    writeDocumentTree(asSourceDocument(Json{{"a", 1}}).root(), dir / "source.json");
    EXPECT_EQ(modeOf(dir / "source.json"), c.mode);
    if (c.mode & 0400) {
      EXPECT_EQ(readFile(dir / "source.json"), "{\n  \"a\": 1\n}");
    }
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"source.json"});
  }
}

TEST(AtomicWriteTest, ReplacedFileKeepsItsModeAndGetsTheWholeNewText) {
  TestDir dir;
  ScopedUmask mask(077);
  const std::string longText(3 << 20, 'x');  // several megabytes, so the write needs many calls on some systems
  for (mode_t mode : {0644, 0604, 0660, 0755}) {
    SCOPED_TRACE(mode);
    writeFile(dir / "source.json", "old old old old old old");
    ::chmod((dir / "source.json").c_str(), mode);
    writeDocumentTree(asSourceDocument(holding("new")).root(), dir / "source.json");
    EXPECT_EQ(readFile(dir / "source.json"), holding("new").dump(2));
    EXPECT_EQ(modeOf(dir / "source.json"), mode);
    writeDocumentTree(asSourceDocument(holding(longText)).root(), dir / "source.json");
    EXPECT_EQ(readFile(dir / "source.json"), holding(longText).dump(2));
    writeDocumentTree(asSourceDocument(holding("")).root(), dir / "source.json");
    EXPECT_EQ(readFile(dir / "source.json"), holding("").dump(2));
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"source.json"});
  }
}

TEST(AtomicWriteTest, SymbolicLinkStaysAndTheFileItNamesIsReplaced) {
  TestDir dir;
  fs::create_directories(dir / "data" / "real");
  writeFile(dir / "data" / "real" / "source.json", "old");
  ::chmod((dir / "data" / "real" / "source.json").c_str(), 0640);
  // site/source.json -> ../data/link.json (relative to site/) -> <absolute>/data/real/source.json
  fs::create_directories(dir / "site");
  fs::create_symlink(dir / "data" / "real" / "source.json", dir / "data" / "link.json");
  fs::create_symlink("../data/link.json", dir / "site" / "source.json");

  writeDocumentTree(asSourceDocument(holding("new")).root(), dir / "site" / "source.json");

  EXPECT_TRUE(fs::is_symlink(dir / "site" / "source.json"));
  EXPECT_EQ(fs::read_symlink(dir / "site" / "source.json"), "../data/link.json");
  EXPECT_TRUE(fs::is_symlink(dir / "data" / "link.json"));
  EXPECT_EQ(readFile(dir / "data" / "real" / "source.json"), holding("new").dump(2));
  EXPECT_EQ(modeOf(dir / "data" / "real" / "source.json"), 0640u);
  EXPECT_EQ(entries(dir / "site"), std::set<std::string>{"source.json"});
  EXPECT_EQ(entries(dir / "data" / "real"), std::set<std::string>{"source.json"});
}

TEST(AtomicWriteTest, DanglingLinkCreatesTheFileItNames) {
  TestDir dir;
  ScopedUmask mask(022);
  fs::create_symlink("target.json", dir / "link.json");
  writeDocumentTree(asSourceDocument(holding("{}")).root(), dir / "link.json");
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(readFile(dir / "target.json"), holding("{}").dump(2));
  EXPECT_EQ(modeOf(dir / "target.json"), 0644u);
}

TEST(AtomicWriteTest, RelativeTargetIsWrittenInTheWorkingDirectory) {
  TestDir dir;
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  writeDocumentTree(asSourceDocument(holding("{}")).root(), "source.json");
  fs::current_path(saved);
  EXPECT_EQ(readFile(dir / "source.json"), holding("{}").dump(2));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"source.json"});
}

TEST(AtomicWriteTest, LongNameStillGetsATemporaryFile) {
  TestDir dir;
  std::string name = std::string(240, 'n') + "é.json";  // 247 bytes; the cut must not split the é
  writeDocumentTree(asSourceDocument(holding("{}")).root(), dir / name);
  EXPECT_EQ(readFile(dir / name), holding("{}").dump(2));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{name});
}

TEST(AtomicWriteTest, FailuresNameThePathAndTheReasonAndLeaveNothingBehind) {
  TestDir dir;
  fs::create_directories(dir / "folder");
  writeFile(dir / "folder" / "keep.txt", "kept");
  writeFile(dir / "plain", "x");
  // The two links name each other, so following either never arrives at a file.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  fs::create_symlink("folder", dir / "folder-link");
  ::mkfifo((dir / "fifo").c_str(), 0644);
  // Taken once the fixtures are in place, so any difference later comes from the attempted writes.
  const std::set<std::string> before = entries(dir.path());

  // For a link to a folder the message names the folder it leads to, but for a loop it names the
  // path as given, since there is no end to name. The name with a NUL is built with an explicit
  // length of 11, because a plain literal would stop after "plain".
  struct Case {
    fs::path target;
    std::string message;
  } cases[] = {
      {dir / "missing" / "source.json",
       "Could not write \"" + (dir / "missing" / "source.json").string() + "\": No such file or directory."},
      {dir / "folder", "Could not write \"" + (dir / "folder").string() + "\": Is a directory."},
      {dir / "folder-link", "Could not write \"" + (dir / "folder").string() + "\": Is a directory."},
      {dir / "plain" / "source.json",
       "Could not write \"" + (dir / "plain" / "source.json").string() + "\": Not a directory."},
      {dir / "loop-a", "Could not write \"" + (dir / "loop-a").string() + "\": Too many levels of symbolic links."},
      {"", "Could not write \"\": No such file or directory."},
      {dir / "fifo", "Could not write \"" + (dir / "fifo").string() + "\": it is not a regular file."},
      // The system would stop at the NUL and replace "plain".
      {dir / std::string("plain\0.json", 11),
       "Could not write \"" + (dir / "plain").string() + "\\x00.json\": the name contains a NUL byte."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(failureOf("{}", c.target), c.message);
    // Checked after each case, so a leftover is blamed on the row that caused it.
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(entries(dir / "folder"), std::set<std::string>{"keep.txt"});
  }
}

TEST(AtomicWriteTest, FailedWriteRemovesTheTemporaryFileAndKeepsTheOldOne) {
  TestDir dir;
  writeFile(dir / "source.json", "old");
  // A file-size limit makes the first write short and the next one fail.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
  // privileges. Of 100 bytes the first 10 fit, and the next write fails with "File too large".
  small.rlim_cur = 10;
  // By default this signal kills the process. Ignored, it lets the write return an error instead,
  // so this must be done before the limit is set.
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is only stored here. The checks wait until the limit is lifted, because it also
  // applies to test output that goes to a file.
  std::string message = failureOf(std::string(100, 'x'), dir / "source.json");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);

  EXPECT_EQ(message, "Could not write \"" + (dir / "source.json").string() + "\": File too large.");
  EXPECT_EQ(readFile(dir / "source.json"), "old");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"source.json"});
}

// Runs `body` as an unprivileged user when the tests run as root, who may write anywhere.
bool asUnprivilegedUser(const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  // The identity is dropped in a child, because a process that gives up root this way cannot take
  // it back and later tests need it.
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: after setuid() the process no longer has the right to change it. The
    // child leaves through _exit(), so it does not run the parent's cleanup or flush copied output
    // buffers.
    bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && body();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only one bit comes back, so a failed expectation inside the body is not seen here; the body
  // must return its verdict. Death by a signal counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AtomicWriteTest, AnUnwritableFolderIsNamedAsTheCause) {
  TestDir dir;
  ::chmod(dir.path().c_str(), 0755);
  // Replacing a file needs write permission on its folder, not on the file. The folder becomes
  // 0555 and the file 0666, so the folder is the one obstacle.
  fs::create_directories(dir / "locked");
  writeFile(dir / "locked" / "source.json", "old");
  ::chmod((dir / "locked" / "source.json").c_str(), 0666);
  ::chmod((dir / "locked").c_str(), 0555);
  const fs::path target = dir / "locked" / "source.json";
  // The file itself is writable; blaming it would send the user to the wrong place.
  const std::string expected = "The folder \"" + (dir / "locked").string() + "\" is not writable, so \"" +
                               target.string() + "\" could not be written.";
  // The comparison happens inside the body, since a forked child cannot hand the message back.
  EXPECT_TRUE(asUnprivilegedUser([&] { return failureOf("new", target) == expected; }));
  ::chmod((dir / "locked").c_str(), 0755);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(entries(dir / "locked"), std::set<std::string>{"source.json"});
}

TEST(AtomicWriteTest, TreeIsRenderedStraightIntoTheFile) {
  TestDir dir;
  const fs::path target = dir / "source.json";
  // Several times the writer's buffer, with pieces larger than it.
  Json tree = {{"name", "Big"}, {"apps", Json::array()}};
  for (int i = 0; i < 3000; ++i)
    tree["apps"].push_back({{"i", i}, {"text", std::string(i % 7 == 0 ? 300000 : 100, 'x')}});
  writeDocumentTree(asSourceDocument(tree).root(), target);
  EXPECT_EQ(readFile(target), tree.dump(2));

  // What cannot be rendered fails as renderDocument does, with the old file and nothing else left.
  writeFile(target, "old");
  json::Document unwritable = asSourceDocument(tree);
  json::Value& last = unwritable.element(*unwritable.find(unwritable.root(), "apps"), 2999);
  unwritable.set(last, "text", unwritable.string("\xFF"));
  EXPECT_THROW(writeDocumentTree(unwritable.root(), target), DocumentError);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"source.json"});
}

// A POSIX access ACL as the kernel stores it in its xattr: owner rw, user 1 (daemon) r, group r, mask r.
std::string accessAcl() {
  std::string bytes;
  // Appends a number low byte first: put(2, 4) gives 02 00 00 00.
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(2, 4);
  // Each entry takes 2 + 2 + 4 bytes, so with the 4 in front the value is 44 bytes long. Only the
  // entry for user 1 carries a real id. Owner 6, mask 4 and others 0 agree with the mode 0640 that
  // the test gives the file.
  for (auto [tag, perm, id] : {std::tuple{0x01u, 6u, 0xFFFFFFFFu},
                               {0x02u, 4u, 1u},
                               {0x04u, 4u, 0xFFFFFFFFu},
                               {0x10u, 4u, 0xFFFFFFFFu},
                               {0x20u, 0u, 0xFFFFFFFFu}}) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return bytes;
}

// The value may contain NUL bytes, so the string is built from the returned size. A missing
// attribute and one longer than the 256-byte buffer both give "(none)".
std::string xattrOf(const fs::path& path, const char* name) {
  char value[256];
  ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

TEST(AtomicWriteTest, ReplacementKeepsOwnerGroupAndExtendedAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  TestDir dir;
  const fs::path target = dir / "source.json";
  writeFile(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  if (::setxattr(target.c_str(), "user.origin", "pipeline", 8, 0) != 0) GTEST_SKIP() << "no user xattrs here";
  const std::string acl = accessAcl();
  ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);

  writeDocumentTree(asSourceDocument(holding("new")).root(), target);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(xattrOf(target, "user.origin"), "pipeline");
  EXPECT_EQ(xattrOf(target, "system.posix_acl_access"), acl);
  EXPECT_EQ(readFile(target), holding("new").dump(2));

  // Who may not give a file away still replaces it: the owner becomes the writer.
  ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  EXPECT_TRUE(asUnprivilegedUser([&] {
    writeDocumentTree(asSourceDocument(holding("newer")).root(), target);
    struct stat after {};
    return ::stat(target.c_str(), &after) == 0 && after.st_uid == 65534 && (after.st_mode & 07777) == 0666;
  }));
  EXPECT_EQ(readFile(target), holding("newer").dump(2));
  EXPECT_EQ(xattrOf(target, "user.origin"), "pipeline");
}

}  // namespace
}  // namespace feedsmith
