// Fuzz target: the decoder of a deflate stream's end without its window, against zlib.
//
// An input's first byte picks what the rest is. Even: data that zlib compresses
// (the next bytes give the level, the strategy and where a flush starts a block),
// then decoded from that block without the window; every byte it calls known
// must be the data's byte at that place, and the output must run to the data's
// end. Odd: the rest is a raw deflate stream as it comes; decoded from its
// first bit it must give exactly what zlib inflates (nothing there is unknown),
// and a search for a boundary anywhere in it must end within its budget.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/zip/windowless_inflate.h"
#include "fuzz_support.h"

namespace {

using feedsmith::inflateFromFirstBoundary;
using feedsmith::inflateWithoutWindow;

constexpr std::size_t kMaxOutput = 4u << 20;

void compressedData(std::span<const std::uint8_t> in) {
  if (in.size() < 5) return;
  const int level = in[0] % 10;
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const int strategy = strategies[in[1] % 5];
  const int flush = in[4] & 1 ? Z_FULL_FLUSH : Z_SYNC_FLUSH;
  const std::span<const std::uint8_t> data = in.subspan(5);
  const std::size_t flushAt = data.size() * ((std::size_t{in[2]} << 8) | in[3]) / 65536;

  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return;
  std::vector<std::uint8_t> stream(deflateBound(&z, data.size()) + 64);
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(flushAt);
  if (flushAt > 0) FUZZ_CHECK(deflate(&z, flush) == Z_OK, "zlib compresses");
  const std::size_t boundary = z.total_out;
  z.avail_in = static_cast<uInt>(data.size() - flushAt);
  FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END, "zlib compresses");
  stream.resize(z.total_out);
  deflateEnd(&z);
  if (boundary == stream.size()) return;

  std::uint64_t budget = std::uint64_t{1} << 26;
  const auto out = inflateWithoutWindow(stream, std::uint64_t{boundary} * 8, kMaxOutput, budget);
  FUZZ_CHECK(out, "a block boundary zlib wrote decodes");
  FUZZ_CHECK(out->bytes.size() == data.size() - flushAt, "the output runs from the boundary to the end");
  for (std::size_t i = 0; i < out->bytes.size(); ++i) {
    if (flush == Z_FULL_FLUSH) FUZZ_CHECK(!out->unknown[i], "nothing after a full flush needs the window");
    FUZZ_CHECK(out->unknown[i] || out->bytes[i] == data[flushAt + i], "a known byte is the data's byte");
  }
}

void rawStream(std::span<const std::uint8_t> stream) {
  if (stream.empty()) return;
  std::vector<std::uint8_t> inflated(kMaxOutput);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = inflated.data();
  z.avail_out = static_cast<uInt>(inflated.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflated.resize(z.total_out);
  inflateEnd(&z);

  std::uint64_t budget = std::uint64_t{1} << 24;
  const auto out = inflateWithoutWindow(stream, 0, kMaxOutput, budget);
  // Copies reaching before the start are refused by zlib but are our unknown bytes, so only zlib's success binds us.
  if (whole && budget > 0) {
    FUZZ_CHECK(out, "a stream zlib inflates whole decodes from its first bit");
    FUZZ_CHECK(out->bytes == inflated, "the same bytes as zlib's");
  }
  if (out && whole) {
    for (std::uint8_t unknown : out->unknown) FUZZ_CHECK(!unknown, "nothing before the first bit is needed");
  }

  std::uint64_t searchBudget = std::uint64_t{1} << 22, startBit = 0;
  inflateFromFirstBoundary(stream, kMaxOutput, searchBudget, startBit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) compressedData(rest);
  else rawStream(rest);
  return 0;
}
