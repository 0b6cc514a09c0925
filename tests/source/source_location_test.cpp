// The path of a source as the system reaches it, links and ".." included.
#include "source/source_location.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;
using testing::TestDir;

TEST(SourceLocation, ResolvesTheFolderAsTheSystemDoesAndKeepsTheName) {
  TestDir dir;  // already a real path
  fs::create_directories(dir / "real/pub");
  fs::create_directory_symlink(dir / "real/pub", dir / "pub");
  fs::create_symlink("target.json", dir / "link.json");
  struct Case {
    fs::path given, reached;
  } cases[] = {
      {dir / "pub/../source.json", dir / "real/source.json"},  // as text it would be dir/source.json
      {dir / "pub/./s.json", dir / "real/pub/s.json"},
      {dir / "link.json", dir / "link.json"},  // the writer follows a link named last
      {dir / "pub/..", dir / "real"},
      {dir / "missing/../s.json", dir / "missing/../s.json"},  // left for opening it to report
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(reachedPath(c.given), c.reached);
  }
}

}  // namespace
}  // namespace feedsmith
