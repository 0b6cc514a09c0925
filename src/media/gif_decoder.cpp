// GIF through giflib. giflib pulls bytes through a read function and cannot
// wait for more, so a small walker of our own finds where each record (an
// extension, an image, the trailer) ends, and giflib is run on a record only
// once all of it has arrived; consumed records are dropped. Memory is thus
// the largest single record (at most kMaxRecordBytes) plus one row. Frames are decoded line by line
// into one row buffer until kMaxDecodedPixels have been decoded; later frames
// of a long animation are only walked. The size is the logical screen's, and
// the image counts only once the trailer has been read after at least one frame.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "media/image_decoder.h"

namespace feedsmith::image {
namespace {

// One record is held whole before giflib reads it. A real frame's data is a
// few megabytes; an endless comment or frame must not take all memory.
constexpr std::size_t kMaxRecordBytes = 64u << 20;

constexpr std::uint8_t kImageIntroducer = 0x2c;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3b;
constexpr std::size_t kHeaderBytes = 13;  // signature, version, logical screen descriptor
constexpr std::size_t kImageDescriptorBytes = 10;

std::size_t colorTableBytes(std::uint8_t packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

class GifDecoder final : public Decoder {
 public:
  ~GifDecoder() override {
    if (gif_) {
      int ignored = 0;
      DGifCloseFile(gif_, &ignored);
    }
  }

  bool feed(Bytes piece) override {
    if (failed_) return false;
    if (ended_) return true;
    data_.insert(data_.end(), piece.begin(), piece.end());
    while (!failed_ && !ended_ && step()) {
    }
    // Drop what giflib has consumed.
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(readPos_));
    scanPos_ -= readPos_;
    blockPos_ -= std::min(blockPos_, readPos_);
    limit_ -= readPos_;
    readPos_ = 0;
    return !failed_;
  }

  std::optional<ImageSize> finish() override {
    if (failed_ || !ended_ || !sawImage_) return std::nullopt;
    return ImageSize{static_cast<std::uint32_t>(gif_->SWidth), static_cast<std::uint32_t>(gif_->SHeight)};
  }

 private:
  static int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* self = static_cast<GifDecoder*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), self->limit_ - self->readPos_);
    std::memcpy(out, self->data_.data() + self->readPos_, n);
    self->readPos_ += n;
    return static_cast<int>(n);
  }

  bool available(std::size_t count) const { return data_.size() - scanPos_ >= count; }
  bool fail() {
    failed_ = true;
    return false;
  }

  // Makes one move: opens the file, or finds the end of the next record and
  // decodes it. False when it has to wait for more bytes (or failed).
  bool step() {
    if (!gif_) return openFile();
    if (!walking_) {
      if (!available(1)) return false;
      std::uint8_t kind = data_[scanPos_];
      if (kind == kTrailer) {
        ended_ = true;
        return false;
      }
      if (kind == kExtensionIntroducer) {
        if (!available(2)) return false;
        blockPos_ = scanPos_ + 2;
      } else if (kind == kImageIntroducer) {
        if (!available(kImageDescriptorBytes)) return false;
        std::size_t head = kImageDescriptorBytes + colorTableBytes(data_[scanPos_ + 9]) + 1;  // + LZW code size
        if (!available(head)) return false;
        blockPos_ = scanPos_ + head;
      } else {
        return fail();
      }
      walking_ = true;
    }
    // Walk sub-blocks up to the zero-length terminator.
    while (blockPos_ < data_.size() && data_[blockPos_] != 0) blockPos_ += 1 + data_[blockPos_];
    if (blockPos_ - scanPos_ > kMaxRecordBytes) return fail();
    if (blockPos_ >= data_.size()) return false;
    limit_ = blockPos_ + 1;
    bool ok = decodeRecord();
    scanPos_ = limit_;
    walking_ = false;
    return ok || fail();
  }

  bool openFile() {
    if (data_.size() < kHeaderBytes || data_.size() < kHeaderBytes + colorTableBytes(data_[10])) return false;
    limit_ = kHeaderBytes + colorTableBytes(data_[10]);
    int error = 0;
    gif_ = DGifOpen(this, readBytes, &error);
    if (!gif_ || readPos_ != limit_ || !plausibleSize(gif_->SWidth, gif_->SHeight)) return fail();
    scanPos_ = limit_;
    return true;
  }

  bool decodeRecord() {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_, &type) != GIF_OK) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return false;
      while (block)
        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return false;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (!decodeImage()) return false;
    } else {
      return false;
    }
    return readPos_ == limit_;
  }

  bool decodeImage() {
    if (DGifGetImageDesc(gif_) != GIF_OK) return false;
    // The low-level reader still records every frame; forget them so a long
    // animation does not grow that list.
    GifFreeSavedImages(gif_);
    gif_->ImageCount = 0;
    sawImage_ = true;
    const std::uint64_t width = std::uint64_t(std::max(gif_->Image.Width, 0));
    const std::uint64_t height = std::uint64_t(std::max(gif_->Image.Height, 0));
    const std::uint64_t pixels = width * height;
    if (pixels > 0 && !plausibleSize(width, height)) return false;
    if (pixels == 0 || decodedPixels_ + pixels > kMaxDecodedPixels) {
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif_, &codeSize, &block) != GIF_OK) return false;
      while (block)
        if (DGifGetCodeNext(gif_, &block) != GIF_OK) return false;
      return true;
    }
    decodedPixels_ += pixels;
    row_.resize(width);
    for (std::uint64_t y = 0; y < height; ++y)
      if (DGifGetLine(gif_, row_.data(), static_cast<int>(width)) != GIF_OK) return false;
    return true;
  }

  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> data_;
  std::size_t readPos_ = 0;   // giflib's position
  std::size_t limit_ = 0;     // giflib may not read past this: the end of the complete record
  std::size_t scanPos_ = 0;   // start of the next record
  std::size_t blockPos_ = 0;  // the walker's position in the current record
  bool walking_ = false;      // the current record's sub-blocks are being walked
  std::vector<GifPixelType> row_;
  std::uint64_t decodedPixels_ = 0;
  bool sawImage_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Decoder> makeGifDecoder() { return std::make_unique<GifDecoder>(); }

}  // namespace feedsmith::image
