// PNG through libpng's progressive reader: pieces go in as they arrive, rows
// come out one at a time and are dropped at once, so memory is one row plus
// the inflate window. Ancillary chunks are skipped unread (text, profiles and
// the like could otherwise pile up in memory); only IHDR, PLTE, tRNS, IDAT and
// IEND are looked at. The image counts only once IEND has been reached.
// Chunk lengths are checked here, before libpng sees a chunk's bytes: whether
// libpng refuses a huge skipped chunk while it arrives differs between its
// versions, and a chunk that declares 2 GiB must be refused at its header.
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "media/image_decoder.h"
#include "util/byte_reader.h"

namespace feedsmith::image {
namespace {

constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;   // PLTE and tRNS are tiny; nothing else is kept
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;  // the format's own limit, for IDAT

// Follows the chunk boundaries of the bytes as they pass, whatever the pieces:
// the signature, then per chunk a length and a type, its data and its CRC.
class ChunkLengths {
 public:
  // False once a chunk declares more than it may hold. What follows IEND is not looked at.
  bool pass(Bytes piece) {
    std::size_t at = 0;
    while (at < piece.size() && !ended_) {
      if (signatureLeft_ > 0) {
        std::size_t n = std::min<std::size_t>(signatureLeft_, piece.size() - at);
        signatureLeft_ -= n;
        at += n;
      } else if (bodyLeft_ > 0) {
        std::uint64_t n = std::min<std::uint64_t>(bodyLeft_, piece.size() - at);
        bodyLeft_ -= n;
        at += static_cast<std::size_t>(n);
      } else {
        std::size_t n = std::min(header_.size() - headerHave_, piece.size() - at);
        std::memcpy(header_.data() + headerHave_, piece.data() + at, n);
        headerHave_ += n;
        at += n;
        if (headerHave_ < header_.size()) break;
        headerHave_ = 0;
        std::uint32_t length = loadBE32(header_.data());
        bool idat = std::memcmp(header_.data() + 4, "IDAT", 4) == 0;
        if (length > (idat ? kMaxChunkLength : kMaxChunkBytes)) return false;
        ended_ = std::memcmp(header_.data() + 4, "IEND", 4) == 0;
        bodyLeft_ = std::uint64_t(length) + 4;  // the CRC follows the data
      }
    }
    return true;
  }

 private:
  std::size_t signatureLeft_ = 8;
  std::uint64_t bodyLeft_ = 0;
  std::array<std::uint8_t, 8> header_{};
  std::size_t headerHave_ = 0;
  bool ended_ = false;
};

// The callbacks run inside png_process_data and may longjmp out of it, so
// they, and everything they touch, are plain C-style code without destructors.
struct Progress {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool ended = false;
};

void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}  // stderr belongs to the user

void onInfo(png_structp png, png_infop info) {
  auto* progress = static_cast<Progress*>(png_get_progressive_ptr(png));
  progress->width = png_get_image_width(png, info);
  progress->height = png_get_image_height(png, info);
  if (!plausibleSize(progress->width, progress->height)) png_error(png, "implausible image size");
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

void onRow(png_structp, png_bytep, png_uint_32, int) {}

void onEnd(png_structp png, png_infop) { static_cast<Progress*>(png_get_progressive_ptr(png))->ended = true; }

// False when libpng gave up on the data.
bool process(png_structp png, png_infop info, png_bytep data, std::size_t size) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_process_data(png, info, data, size);
  return true;
}

class PngDecoder final : public Decoder {
 public:
  PngDecoder() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!png_ || !info_) {
      failed_ = true;
      return;
    }
    if (setjmp(png_jmpbuf(png_))) {
      failed_ = true;
      return;
    }
    png_set_user_limits(png_, kMaxImageSide, kMaxImageSide);
    png_set_benign_errors(png_, 0);  // a damaged zlib stream is an error, not a warning
    png_set_chunk_malloc_max(png_, kMaxChunkBytes);
    png_set_chunk_cache_max(png_, 16);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_progressive_read_fn(png_, &progress_, onInfo, onRow, onEnd);
  }
  ~PngDecoder() override { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }

  bool feed(Bytes piece) override {
    if (failed_) return false;
    if (progress_.ended) return true;  // bytes after IEND do not matter
    if (!chunks_.pass(piece)) {
      failed_ = true;
      return false;
    }
    // libpng reads the buffer but takes it as non-const.
    if (!process(png_, info_, const_cast<png_bytep>(piece.data()), piece.size())) failed_ = true;
    return !failed_;
  }

  std::optional<ImageSize> finish() override {
    if (failed_ || !progress_.ended) return std::nullopt;
    return ImageSize{progress_.width, progress_.height};
  }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  Progress progress_;
  ChunkLengths chunks_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Decoder> makePngDecoder() { return std::make_unique<PngDecoder>(); }

}  // namespace feedsmith::image
