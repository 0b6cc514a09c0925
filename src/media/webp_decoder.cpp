// WebP through libwebp. A WebP file states its length in its RIFF header, so
// the body is collected up to that length (refused beyond kMaxFileBytes) and
// decoded in one go when it is complete. The decode is scaled down to a
// single pixel: every macroblock or lossless pixel is still decoded, so a
// damaged bitstream is found, but no full-size output buffer is made. For an
// animation the size is the canvas; its chunks must all be complete and each
// frame's bitstream must decode (up to kMaxDecodedPixels in all).
#include <webp/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/image_decoder.h"

namespace feedsmith::image {
namespace {

constexpr std::uint64_t kMaxFileBytes = 128u << 20;
constexpr std::size_t kRiffHeaderBytes = 12;  // "RIFF", length, "WEBP"
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kFrameHeaderBytes = 16;  // of an ANMF chunk, before its image chunks

// Decodes a whole file or one frame's "VP8 "/"VP8L" chunk.
bool decodes(Bytes bitstream) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(bitstream.data(), bitstream.size(), &config.input) != VP8_STATUS_OK) return false;
  config.options.use_scaling = 1;
  config.options.scaled_width = 1;
  config.options.scaled_height = 1;
  config.options.bypass_filtering = 1;
  config.options.no_fancy_upsampling = 1;
  config.output.colorspace = MODE_RGBA;
  VP8StatusCode rc = WebPDecode(bitstream.data(), bitstream.size(), &config);
  WebPFreeDecBuffer(&config.output);
  return rc == VP8_STATUS_OK;
}

// Walks the chunks of an animated file; each ANMF's image chunk must decode.
bool animationDecodes(Bytes file) {
  std::uint64_t decoded = 0;
  int frames = 0;
  try {
    ByteReader chunks(subrangeFrom(file, kRiffHeaderBytes));
    while (!chunks.atEnd()) {
      std::string_view name = chunks.text(4);
      std::uint32_t length = chunks.u32le();
      Bytes payload = chunks.bytes(length);
      if (length % 2 == 1 && !chunks.atEnd()) chunks.skip(1);
      if (name != "ANMF") continue;
      ++frames;
      ByteReader frame(payload);
      frame.skip(6);  // frame x and y
      std::uint64_t width = 1 + (frame.u16le() | (std::uint64_t(frame.u8()) << 16));
      std::uint64_t height = 1 + (frame.u16le() | (std::uint64_t(frame.u8()) << 16));
      if (!plausibleSize(width, height)) return false;
      frame.seek(kFrameHeaderBytes);
      bool found = false;
      while (!frame.atEnd()) {
        std::size_t start = frame.position();
        std::string_view inner = frame.text(4);
        std::uint32_t innerLength = frame.u32le();
        frame.skip(innerLength);
        if (innerLength % 2 == 1 && !frame.atEnd()) frame.skip(1);
        if (inner != "VP8 " && inner != "VP8L") continue;
        found = true;
        if (decoded + width * height > kMaxDecodedPixels) break;
        decoded += width * height;
        if (!decodes(subrange(payload, start, kChunkHeaderBytes + innerLength))) return false;
        break;
      }
      if (!found) return false;
    }
  } catch (const FormatError&) {
    return false;  // a chunk runs past the end of the file
  }
  return frames > 0;
}

class WebpDecoder final : public Decoder {
 public:
  bool feed(Bytes piece) override {
    if (failed_) return false;
    if (expected_ == 0) {
      std::size_t take = std::min(piece.size(), kRiffHeaderBytes - std::min(kRiffHeaderBytes, data_.size()));
      data_.insert(data_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
      piece = piece.subspan(take);
      if (data_.size() < kRiffHeaderBytes) return true;
      expected_ = kChunkHeaderBytes + std::uint64_t(loadLE32(data_.data() + 4));
      if (expected_ < kRiffHeaderBytes + kChunkHeaderBytes || expected_ > kMaxFileBytes) {
        failed_ = true;
        return false;
      }
      data_.reserve(static_cast<std::size_t>(expected_));
    }
    std::size_t room = static_cast<std::size_t>(expected_) - data_.size();
    std::size_t take = std::min(piece.size(), room);
    data_.insert(data_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    return true;  // bytes past the RIFF length do not belong to the image
  }

  std::optional<ImageSize> finish() override {
    if (failed_ || expected_ == 0 || data_.size() != expected_) return std::nullopt;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data_.data(), data_.size(), &features) != VP8_STATUS_OK) return std::nullopt;
    if (!plausibleSize(std::uint64_t(features.width), std::uint64_t(features.height))) return std::nullopt;
    bool ok = features.has_animation ? animationDecodes(data_) : decodes(data_);
    if (!ok) return std::nullopt;
    return ImageSize{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
  }

 private:
  std::vector<std::uint8_t> data_;
  std::uint64_t expected_ = 0;  // the whole file's length, once the RIFF header is in
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Decoder> makeWebpDecoder() { return std::make_unique<WebpDecoder>(); }

}  // namespace feedsmith::image
