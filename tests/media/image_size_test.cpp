// Measuring images fed whole or in pieces: the four formats in their common
// variants, truncated and damaged bodies, and headers that claim absurd sizes.
#include "media/image_size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/image_builder.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using testing::PngColor;

Bytes bytesOf(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::optional<ImageSize> measureInPieces(std::string_view body, std::size_t pieceSize) {
  ImageMeasurer measurer;
  for (std::size_t at = 0; at < body.size(); at += pieceSize)
    if (!measurer.feed(bytesOf(body.substr(at, pieceSize)))) return std::nullopt;
  return measurer.finish();
}

// The body fed in one piece, as a screenshot that arrives at once is.
std::optional<ImageSize> measuredWhole(Bytes body) {
  ImageMeasurer measurer;
  if (!measurer.feed(body)) return std::nullopt;
  return measurer.finish();
}

struct ImageCase {
  std::string name;
  std::string body;
  std::uint32_t width;
  std::uint32_t height;
};

std::vector<ImageCase> validImages() {
  return {
      {"png rgb", testing::pngImage(37, 21), 37, 21},
      {"png gray 1-bit", testing::pngImage(19, 5, {PngColor::gray, 1, false}), 19, 5},
      {"png rgba 16-bit", testing::pngImage(9, 14, {PngColor::rgba, 16, false}), 9, 14},
      {"png palette interlaced", testing::pngImage(33, 17, {PngColor::palette, 8, true}), 33, 17},
      {"png 1 x 1", testing::pngImage(1, 1), 1, 1},
      {"jpeg baseline", testing::jpegImage(64, 48), 64, 48},
      {"jpeg odd size", testing::jpegImage(61, 3), 61, 3},
      {"jpeg progressive", testing::jpegImage(50, 70, {.progressive = true}), 50, 70},
      {"jpeg gray", testing::jpegImage(16, 9, {.gray = true}), 16, 9},
      // The decoder skips the comment past the bytes it has been shown.
      {"jpeg progressive with a comment between scans",
       testing::withJpegComment(testing::jpegImage(50, 70, {.progressive = true}), 1, 3000), 50, 70},
      {"jpeg with restart markers", testing::jpegImage(70, 40, {.restartInterval = 3}), 70, 40},
      {"jpeg arithmetic", testing::jpegImage(40, 24, {.arithmetic = true}), 40, 24},
      {"jpeg arithmetic progressive gray",
       testing::jpegImage(16, 48, {.progressive = true, .gray = true, .arithmetic = true}), 16, 48},
      {"gif", testing::gifImage(40, 30, 40, 30), 40, 30},
      // The logical screen, not the frame, is the image's size.
      {"gif small frame", testing::gifImage(40, 30, 10, 5), 40, 30},
      {"gif animated", testing::gifImage(12, 8, 12, 8, 4), 12, 8},
      {"webp lossy", testing::webpImage(45, 31), 45, 31},
      {"webp lossless", testing::webpImage(20, 13, true), 20, 13},
      {"webp animated", testing::animatedWebpImage(24, 18, 3), 24, 18},
  };
}

TEST(ImageMeasurer, MeasuresEachFormatWholeOrInAnyPieces) {
  for (const ImageCase& c : validImages()) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {c.body.size(), std::size_t(1), std::size_t(5), std::size_t(1000)}) {
      SCOPED_TRACE(piece);
      std::optional<ImageSize> size = measureInPieces(c.body, piece);
      ASSERT_TRUE(size.has_value());
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
    // Bytes after the end of the image do not matter.
    EXPECT_TRUE(measuredWhole(bytesOf(c.body + "trailing bytes")).has_value());
  }
}

TEST(ImageMeasurer, TruncatedBodiesHaveNoSize) {
  for (const ImageCase& c : validImages()) {
    SCOPED_TRACE(c.name);
    for (std::size_t length = 0; length < c.body.size(); ++length) {
      std::optional<ImageSize> size = measuredWhole(bytesOf(std::string_view(c.body).substr(0, length)));
      EXPECT_FALSE(size.has_value()) << "prefix of " << length << " of " << c.body.size() << " bytes";
      if (size) break;
    }
  }
}

// A GIF of 4 x 4 with a 256-colour table whose image data is `lzw` (as sub-blocks).
std::string handMadeGif(std::string_view lzw) {
  std::string gif = "GIF89a";
  gif += std::string("\x04\x00\x04\x00\xf7\x00\x00", 7);
  gif += std::string(768, '\x10');
  gif += std::string("\x2c\x00\x00\x00\x00\x04\x00\x04\x00\x00", 10);
  gif += '\x08';
  gif += static_cast<char>(lzw.size());
  gif += lzw;
  gif += '\0';
  gif += ';';
  return gif;
}

// `body` with the bytes from `at` overwritten by `with`.
std::string replaced(std::string body, std::size_t at, std::string_view with) {
  body.replace(at, with.size(), with);
  return body;
}

TEST(ImageMeasurer, DamagedOrForeignBodiesHaveNoSize) {
  const std::string png = testing::pngImage(30, 30);
  const std::string header = png.substr(0, 33);  // signature and IHDR
  std::string flippedIdat = png;
  flippedIdat[png.find("IDAT") + 20] ^= 0x55;  // breaks the chunk's CRC

  const std::string jpeg = testing::jpegImage(64, 64);
  const std::size_t scan = jpeg.find("\xff\xda") + 20;
  std::string stuffedOnes;
  for (int i = 0; i < 32; ++i) stuffedOnes += std::string("\xff\x00", 2);
  // Kilobytes of scan after the damage: libjpeg-turbo decodes an invalid code
  // silently when that much is buffered, unless the measurer keeps it from doing so.
  const std::string largeJpeg = testing::jpegImage(256, 256);
  const std::size_t largeScan = largeJpeg.find("\xff\xda") + 20;

  std::string lossless = testing::webpImage(40, 40, true);
  std::fill(lossless.begin() + 40, lossless.end(), '\xff');

  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"empty", ""},
      {"an HTML page", "<!DOCTYPE html><html><body>Not found</body></html>"},
      {"a PNG signature only", png.substr(0, 11)},
      {"a PNG with a broken chunk CRC", flippedIdat},
      {"a PNG whose IDAT is not zlib data",
       header + testing::pngChunk("IDAT", "this is not deflate data") + testing::pngChunk("IEND", "")},
      {"a PNG without image data", header + testing::pngChunk("IEND", "")},
      {"a JPEG that ends in the middle of its scan", replaced(jpeg, scan, "\xff\xd9")},
      {"a JPEG with an invalid Huffman code", replaced(jpeg, scan, stuffedOnes)},
      {"a large JPEG with an invalid Huffman code", replaced(largeJpeg, largeScan, stuffedOnes)},
      {"a JPEG of tables only", std::string("\xff\xd8\xff\xd9", 4)},
      {"a GIF with an invalid LZW code", handMadeGif("\xff\xff\xff\xff\xff\xff\xff\xff")},
      {"a GIF with an unknown record", replaced(testing::gifImage(8, 8, 8, 8), 13 + 768, "\x99")},
      {"a GIF without any frame", testing::gifImage(8, 8, 8, 8).substr(0, 13 + 768) + ";"},
      {"a lossless WebP with a damaged bitstream", lossless},
      {"a WebP whose RIFF length is too small", replaced(testing::webpImage(8, 8), 4, std::string("\x04\0\0\0", 4))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(measuredWhole(bytesOf(c.body)).has_value());
    EXPECT_FALSE(measureInPieces(c.body, 1).has_value());
  }
}

// The image fuzzer's findings, in its input format (a count, that many piece
// sizes, then the body), whose size once depended on how the body was cut:
// arithmetic-coded JPEGs, which libjpeg cannot decode a piece at a time, and
// a damaged one that it decoded silently when it had the whole body.
TEST(ImageMeasurer, TheFuzzersFindingsMeasureTheSameWholeAndInAnyPieces) {
  const struct {
    const char* input;
    std::optional<ImageSize> size;
  } cases[] = {
      {"jpeg-arithmetic-progressive-bytewise", ImageSize{16, 48}},
      {"jpeg-arithmetic-progressive-uneven", ImageSize{16, 48}},
      {"jpeg-invalid-huffman-code-bytewise", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string input =
        testing::readFile(std::filesystem::path(FEEDSMITH_SOURCE_DIR) / "fuzz/crashes/image_fuzzer" / c.input);
    ASSERT_FALSE(input.empty());
    const std::string body = input.substr(std::min(input.size(), 1 + std::size_t(std::uint8_t(input[0]) % 16)));
    std::vector<std::size_t> pieces = {body.size()};
    for (std::size_t piece = 1; piece < body.size(); piece += piece < 300 ? 1 : 97) pieces.push_back(piece);
    for (std::size_t piece : pieces) {
      SCOPED_TRACE(piece);
      std::optional<ImageSize> size = measureInPieces(body, piece);
      ASSERT_EQ(size.has_value(), c.size.has_value());
      if (size) {
        EXPECT_EQ(size->width, c.size->width);
        EXPECT_EQ(size->height, c.size->height);
      }
    }
  }
}

TEST(MayBeImage, TheFirstBytesDecideWhetherABodyCanBeAnImage) {
  using namespace std::string_literals;
  const struct {
    std::string head;
    bool image;
  } cases[] = {
      {"", true},
      {"\x89PN", true},
      {testing::pngImage(2, 2), true},  // only the first bytes are looked at
      {"\xff\xd8\xff\xe0", true},
      {"GIF8", true},
      {"GIF89a\x01\x00"s, true},
      {"RIFF\x10\x00\x00\x00WE"s, true},
      {"RIFF\x10\x00\x00\x00WAVE"s, false},
      {"GIF90a", false},
      {"\xff\xd8\x00"s, false},
      {"<!DOCTYPE html>", false},
      {"{\"error\": 404}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(mayBeImage(bytesOf(c.head)), c.image);
  }
}

TEST(ImageMeasurer, AbsurdSizesInAHeaderAreRefusedBeforeAnyPixelIsDecoded) {
  const std::string png = testing::pngImage(8, 8);
  const std::string jpeg = testing::jpegImage(8, 8);
  const std::string gif = testing::gifImage(8, 8, 8, 8);
  const std::string hugeScreen = replaced(gif, 6, "\xff\xff\xff\xff");
  const std::string hugeFrame = replaced(gif, 13 + 768 + 5, "\xff\xff\xff\xff");
  // A text chunk that declares almost 2 GiB; its bytes never come.
  std::string hugeChunk = testing::withChunkAfterHeader(png, std::string("\x7f\xff\xff\xf0tEXt", 8));

  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"PNG 1,000,000 x 1,000,000", testing::withPngSize(png, 1'000'000, 1'000'000)},
      {"PNG 100,000 x 100,000", testing::withPngSize(png, 100'000, 100'000)},
      {"PNG 0 x 8", testing::withPngSize(png, 0, 8)},
      {"PNG chunk of 2 GiB", hugeChunk},
      {"JPEG 65,535 x 65,535", testing::withJpegSize(jpeg, 65535, 65535)},
      {"JPEG progressive 65,535 x 65,535",
       testing::withJpegSize(testing::jpegImage(8, 8, {.progressive = true}), 65535, 65535)},
      {"GIF screen 65,535 x 65,535", hugeScreen},
      {"GIF frame 65,535 x 65,535", hugeFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal comes from feed(), while the body is still arriving, however it is cut.
    ImageMeasurer measurer;
    EXPECT_FALSE(measurer.feed(bytesOf(c.body)));
    EXPECT_FALSE(measurer.finish().has_value());
    ImageMeasurer inPieces;
    bool refused = false;
    for (std::size_t at = 0; at < c.body.size() && !refused; at += 3)
      refused = !inPieces.feed(bytesOf(c.body.substr(at, 3)));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(inPieces.finish().has_value());
  }

  // WebP is decided when its body is complete; a canvas of 2^24 x 2^24 is refused then.
  const std::string webp = replaced(testing::animatedWebpImage(8, 8, 1), 24, "\xff\xff\xff\xff\xff\xff");
  EXPECT_FALSE(measuredWhole(bytesOf(webp)).has_value());
}

TEST(ImageMeasurer, BodiesThatWouldHaveToBeHeldWholeAreRefusedWithinBounds) {
  // A GIF comment that never ends: refused once the one record passes 64 MiB.
  ImageMeasurer gif;
  const std::string start = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00!\xfe", 15);
  ASSERT_TRUE(gif.feed(bytesOf(start)));
  std::string blocks;
  while (blocks.size() < (1u << 20)) blocks += std::string("\xff") + std::string(255, 'x');
  int fed = 0;
  while (fed < 80 && gif.feed(bytesOf(blocks))) ++fed;
  EXPECT_GE(fed, 63);
  EXPECT_LT(fed, 80);

  // A WebP that declares 4 GiB is refused from its first 12 bytes.
  ImageMeasurer webp;
  EXPECT_FALSE(webp.feed(bytesOf(std::string("RIFF\xf0\xff\xff\xffWEBP", 12))));
}

TEST(ImageMeasurer, SizesUpToTheLimitsAreDecoded) {
  // 100,000 pixels on a side is allowed; decoded row by row it costs one row of memory.
  std::optional<ImageSize> wide = measuredWhole(bytesOf(testing::pngImage(100'000, 2, {PngColor::gray, 8, false})));
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->width, 100'000u);
  EXPECT_FALSE(measuredWhole(bytesOf(testing::pngImage(100'001, 2, {PngColor::gray, 8, false}))).has_value());

  // 2^28 pixels in all is allowed: such a header is taken and decoding starts
  // (libpng reports the header once the next chunk begins).
  const std::string png = testing::pngImage(8, 8);
  ImageMeasurer atLimit;
  EXPECT_TRUE(atLimit.feed(bytesOf(testing::withPngSize(png, 16384, 16384).substr(0, 41))));
  ImageMeasurer pastLimit;
  EXPECT_FALSE(pastLimit.feed(bytesOf(testing::withPngSize(png, 16384, 16385).substr(0, 41))));
}

}  // namespace
}  // namespace feedsmith
