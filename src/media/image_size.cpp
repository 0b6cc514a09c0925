// Sniffing the format of an image body and handing it to that format's decoder.
//
// The first bytes decide: a PNG signature, a JPEG start-of-image marker, a
// GIF header or a RIFF/WEBP header. Bytes that cannot begin any of them (an
// HTML error page, say) are refused at once, so a download of something that
// is not an image can be stopped early.
#include "media/image_size.h"

#include <algorithm>
#include <array>
#include <span>
#include <new>
#include <string_view>
#include <vector>

#include "media/image_decoder.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// Long enough to tell all four formats apart (RIFF....WEBP).
constexpr std::size_t kSniffBytes = kImageSniffBytes;

// A signature byte of '?' matches anything (the RIFF length).
struct Signature {
  std::string_view bytes;
  std::unique_ptr<image::Decoder> (*make)();
};

constexpr std::array<Signature, 5> kSignatures = {{
    {"\x89PNG\r\n\x1a\n", image::makePngDecoder},
    {"\xff\xd8\xff", image::makeJpegDecoder},
    {"GIF87a", image::makeGifDecoder},
    {"GIF89a", image::makeGifDecoder},
    {"RIFF????WEBP", image::makeWebpDecoder},
}};

bool matchesPrefix(const Signature& signature, Bytes head) {
  std::size_t n = std::min(head.size(), signature.bytes.size());
  for (std::size_t i = 0; i < n; ++i) {
    char expected = signature.bytes[i];
    if (expected != '?' && static_cast<std::uint8_t>(expected) != head[i]) return false;
  }
  return true;
}

}  // namespace

struct ImageMeasurer::State {
  std::vector<std::uint8_t> head;  // bytes seen before the format is known
  std::unique_ptr<image::Decoder> decoder;
  bool refused = false;
};

ImageMeasurer::ImageMeasurer() : state_(std::make_unique<State>()) {}
ImageMeasurer::~ImageMeasurer() = default;

bool ImageMeasurer::feed(Bytes piece) {
  State& s = *state_;
  if (s.refused) return false;
  try {
    if (!s.decoder) {
      std::size_t take = std::min(piece.size(), kSniffBytes - s.head.size());
      s.head.insert(s.head.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
      piece = piece.subspan(take);
      const Signature* chosen = nullptr;
      bool possible = false;
      for (const Signature& signature : kSignatures) {
        if (!matchesPrefix(signature, s.head)) continue;
        possible = true;
        if (s.head.size() == kSniffBytes) {
          chosen = &signature;
          break;
        }
      }
      if (!possible) {
        s.refused = true;
        return false;
      }
      if (!chosen) return true;  // not enough bytes yet to decide
      s.decoder = chosen->make();
      if (!s.decoder->feed(s.head)) {
        s.refused = true;
        return false;
      }
      s.head.clear();
      s.head.shrink_to_fit();
    }
    if (!piece.empty() && !s.decoder->feed(piece)) s.refused = true;
  } catch (const FormatError&) {
    s.refused = true;  // damaged: not an image we can measure, which the caller reports with its address
  } catch (const std::bad_alloc&) {
    // A hostile size can make a decoder ask for more than there is: not an image we can measure either.
    s.refused = true;
  }
  return !s.refused;
}

std::optional<ImageSize> ImageMeasurer::finish() {
  State& s = *state_;
  if (s.refused || !s.decoder) return std::nullopt;
  s.refused = true;  // a second finish() has nothing left to decide
  try {
    return s.decoder->finish();
  } catch (const FormatError&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool mayBeImage(Bytes head) {
  head = head.first(std::min(head.size(), kSniffBytes));
  return std::any_of(kSignatures.begin(), kSignatures.end(),
                     [&](const Signature& signature) { return matchesPrefix(signature, head); });
}

}  // namespace feedsmith
