// The one wording of how a transfer ended, which the package, screenshot and
// image messages all take.
#include "net/download_end.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace feedsmith {
namespace {

TEST(DescribeDownloadEnd, EachEndingHasItsClause) {
  using Kind = DownloadEnd::Kind;
  auto end = [](Kind kind) {
    DownloadEnd e;
    e.kind = kind;
    return e;
  };
  DownloadEnd notFound = end(Kind::errorStatus);
  notFound.status = 404;
  DownloadEnd cut = end(Kind::truncated);
  cut.received = 10;
  cut.expected = 20;
  DownloadEnd cutUnannounced = end(Kind::truncated);
  cutUnannounced.received = 10;
  DownloadEnd capped = end(Kind::tooLarge);
  capped.limit = std::uint64_t(256) << 20;
  DownloadEnd packageCap = end(Kind::tooLarge);
  packageCap.limit = std::uint64_t(8) << 30;
  DownloadEnd oddCap = end(Kind::tooLarge);
  oddCap.limit = 100;
  DownloadEnd refused = end(Kind::failed);
  refused.reason = "Couldn't connect to server";

  const struct {
    DownloadEnd end;
    const char* expected;
  } cases[] = {
      {notFound, "the server answered 404 Not Found"},
      {cut, "the connection closed after 10 bytes of 20"},
      {cutUnannounced, "the connection closed after 10 bytes"},
      {capped, "the body is larger than 256 MiB"},
      {packageCap, "the body is larger than 8 GiB"},
      {oddCap, "the body is larger than 100 bytes"},
      {end(Kind::stopped), "the transfer was stopped"},
      {refused, "Couldn't connect to server"},
      {end(Kind::failed), "the transfer failed"},
      {end(Kind::completed), "the whole body arrived"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.end), c.expected);
}

}  // namespace
}  // namespace feedsmith
