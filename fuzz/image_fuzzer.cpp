// Fuzz target: image bodies from a server, measured as they arrive.
//
// A download hands ImageMeasurer the body in pieces of whatever sizes the
// network delivers, so the input chooses them: its first byte is a count n
// (taken modulo 16), the next n bytes are piece sizes (each 1 to 256, used in
// turn), and the rest is the body. With n = 0 the body arrives whole. The
// measurer throws nothing; fed in pieces it must reach the same answer as
// fed the whole body at once, and a body whose first bytes are refused by the
// sniffer is never measured.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "media/image_size.h"

namespace {

using feedsmith::ImageSize;

bool sameSize(const std::optional<ImageSize>& a, const std::optional<ImageSize>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->width == b->width && a->height == b->height);
}

// The whole body in one piece, as a screenshot that arrives at once is measured.
std::optional<ImageSize> measuredWhole(feedsmith::Bytes body) {
  feedsmith::ImageMeasurer measurer;
  if (!measurer.feed(body)) return std::nullopt;
  return measurer.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = feedsmith::fuzz::asBytes(data, size);
  if (input.empty()) return 0;
  std::size_t count = input[0] % 16;
  if (input.size() < 1 + count) return 0;
  std::vector<std::size_t> pieceSizes;
  for (std::size_t i = 0; i < count; ++i) pieceSizes.push_back(std::size_t{input[1 + i]} + 1);
  const auto body = input.subspan(1 + count);

  feedsmith::ImageMeasurer measurer;
  auto rest = body;
  std::size_t turn = 0;
  bool going = true;
  while (!rest.empty()) {
    std::size_t take = pieceSizes.empty() ? rest.size() : std::min(rest.size(), pieceSizes[turn++ % count]);
    going = measurer.feed(rest.first(take)) && going;
    rest = rest.subspan(take);
  }
  const std::optional<ImageSize> piecewise = measurer.finish();

  FUZZ_CHECK(going || !piecewise, "a measurer that refused a piece still measured the image");
  FUZZ_CHECK(sameSize(piecewise, measuredWhole(body)), "pieces and the whole body disagree");
  FUZZ_CHECK(feedsmith::mayBeImage(body.first(std::min(body.size(), feedsmith::kImageSniffBytes))) || !piecewise,
             "a body the sniffer refuses was measured");
  return 0;
}
