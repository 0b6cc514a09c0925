// JPEG through libjpeg-turbo with a suspending source: the decoder runs until
// it needs bytes it has not been shown and then returns, and consumed bytes
// are dropped. The scanlines go through one reused row buffer at an eighth of
// the size (every bit of the entropy-coded data is still decoded, so damage is
// still found). A sequential image costs a few rows; a progressive one needs
// its coefficient arrays, which libjpeg keeps within kMaxDecoderMemory. The
// image counts only once the end-of-image marker has been read.
//
// The answer must not depend on how the network cut the body, and libjpeg's
// does in two ways: its arithmetic decoder cannot suspend at all, and its
// Huffman decoder takes a fast path when many bytes are buffered that decodes
// an invalid code as zero where the careful path reports it. So the pieces
// only decide how far the markers up to the first scan are read. From there
// the decoder is shown the body in windows that end at fixed offsets
// (multiples of kWindowBytes) and, in finish(), at its end, the same calls on
// the same bytes whatever the pieces were; the windows are small enough to keep
// it on the careful path. An arithmetic-coded image is held until finish() and
// decoded in one go.
// jpeglib.h uses FILE and size_t without including their headers.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <vector>

#include "media/image_decoder.h"

namespace feedsmith::image {
namespace {

constexpr long kMaxDecoderMemory = 128L << 20;
// A progressive file can split the image into any number of scans, each
// making the decoder walk every block again; real encoders write about ten.
constexpr int kMaxScans = 500;
// What the decoder may leave unconsumed when it suspends: a marker segment is
// at most 64 KiB and a suspended MCU far less, so more means garbage.
constexpr std::size_t kMaxPendingBytes = 1 << 20;
// The fast Huffman path needs 512 buffered bytes per block of an MCU; a window
// of 256 plus what a suspended MCU left unconsumed stays below that.
constexpr std::uint64_t kWindowBytes = 256;
// An arithmetic-coded image is held whole; as much as a WebP file may be.
constexpr std::uint64_t kMaxHeldBytes = 128u << 20;

// libjpeg reports errors by calling error_exit, which must not return; the
// callbacks below jump back to the one call site that set the jump buffer.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// libjpeg papers over damaged entropy-coded data with a warning and grey
// blocks; those warnings make the image invalid. Harmless ones (stray bytes
// between markers, unknown JFIF revisions) and traces stay silent.
void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_JPEG_EOF: onError(cinfo); break;
    default: break;
  }
}
void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    onError(cinfo);
}

// The source manager: it never has more than the bytes it is shown, and suspends when they run out.
struct Source {
  jpeg_source_mgr pub;
  std::uint64_t skipPending;  // bytes the decoder asked to skip past the end of what it was shown
};

void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr) { return FALSE; }  // suspend until the next piece
void termSource(j_decompress_ptr) {}

void skipInput(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  auto n = static_cast<std::size_t>(count);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
  } else {
    src->skipPending += n - src->pub.bytes_in_buffer;
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
  }
}

enum class Stage { header, start, scanlines, finish, done };

// One call runs the decoder as far as the bytes it is shown allow, or only to
// the end of the header when `headerOnly`. Its locals are plain values, so
// jumping back here on an error skips no destructor. Returns false when
// libjpeg found the data unusable.
bool advance(jpeg_decompress_struct* cinfo, ErrorManager* err, Stage* stage, std::vector<JSAMPLE>* row,
             bool headerOnly) {
  if (setjmp(err->jump)) return false;
  if (*stage == Stage::header) {
    int rc = jpeg_read_header(cinfo, TRUE);
    if (rc == JPEG_SUSPENDED) return true;
    if (rc != JPEG_HEADER_OK) return false;  // an abbreviated file holding only tables
    if (!plausibleSize(cinfo->image_width, cinfo->image_height)) return false;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 8;
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    cinfo->do_block_smoothing = FALSE;
    *stage = Stage::start;
    if (headerOnly) return true;
  }
  if (*stage == Stage::start) {
    if (!jpeg_start_decompress(cinfo)) return true;
    row->resize(std::size_t(cinfo->output_width) * std::size_t(cinfo->output_components));
    *stage = Stage::scanlines;
  }
  if (*stage == Stage::scanlines) {
    JSAMPROW rows[1] = {row->data()};
    while (cinfo->output_scanline < cinfo->output_height) {
      if (jpeg_read_scanlines(cinfo, rows, 1) == 0) return true;
    }
    *stage = Stage::finish;
  }
  if (*stage == Stage::finish) {
    if (!jpeg_finish_decompress(cinfo)) return true;
    *stage = Stage::done;
  }
  return true;
}

class JpegDecoder final : public Decoder {
 public:
  JpegDecoder() {
    cinfo_.err = jpeg_std_error(&err_.pub);
    err_.pub.error_exit = onError;
    err_.pub.emit_message = onMessage;
    err_.pub.output_message = onOutput;
    if (setjmp(err_.jump)) {
      failed_ = true;
      return;
    }
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.mem->max_memory_to_use = kMaxDecoderMemory;
    progress_.progress_monitor = onProgress;
    cinfo_.progress = &progress_;
    source_.pub.init_source = initSource;
    source_.pub.fill_input_buffer = fillInput;
    source_.pub.skip_input_data = skipInput;
    source_.pub.resync_to_restart = jpeg_resync_to_restart;
    source_.pub.term_source = termSource;
    source_.pub.next_input_byte = nullptr;
    source_.pub.bytes_in_buffer = 0;
    source_.skipPending = 0;
    cinfo_.src = &source_.pub;
  }
  ~JpegDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

  bool feed(Bytes piece) override {
    if (failed_) return false;
    if (stage_ == Stage::done) return true;
    take(piece);
    if (stage_ == Stage::header) {
      run(received_, true);
      if (failed_ || stage_ == Stage::header) return !failed_;
      held_ = cinfo_.arith_code;
      nextWindowEnd_ = (position_ / kWindowBytes + 1) * kWindowBytes;
    }
    if (held_) {
      if (received_ > position_ + kMaxHeldBytes) failed_ = true;
      return !failed_;
    }
    while (!failed_ && stage_ != Stage::done && nextWindowEnd_ <= received_) {
      run(nextWindowEnd_, false);
      nextWindowEnd_ += kWindowBytes;
    }
    return !failed_;
  }

  std::optional<ImageSize> finish() override {
    if (!failed_ && stage_ != Stage::header && stage_ != Stage::done) run(received_, false);
    if (failed_ || stage_ != Stage::done) return std::nullopt;
    return ImageSize{cinfo_.image_width, cinfo_.image_height};
  }

 private:
  // Drops what the decoder has passed (skipped bytes too, as they arrive) and keeps the piece.
  void take(Bytes piece) {
    std::uint64_t keepFrom = std::min(position_, received_);
    if (keepFrom > keptFrom_) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(keepFrom - keptFrom_));
      keptFrom_ = keepFrom;
    }
    if (position_ > received_) {
      auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(position_ - received_, piece.size()));
      piece = piece.subspan(skip);
      received_ += skip;
      keptFrom_ = received_;
    }
    pending_.insert(pending_.end(), piece.begin(), piece.end());
    received_ += piece.size();
  }

  // Shows the decoder the body from its position up to offset `end` (at most
  // what was received) and runs it. A skip may have carried the decoder past
  // `end` (and past bytes no longer kept); it is then shown nothing.
  void run(std::uint64_t end, bool headerOnly) {
    std::uint64_t from = std::min(position_, end);
    const std::uint8_t* start = pending_.data();
    if (from < end) start += from - keptFrom_;
    source_.pub.next_input_byte = start;
    source_.pub.bytes_in_buffer = static_cast<std::size_t>(end - from);
    source_.skipPending = position_ - from;
    bool usable = advance(&cinfo_, &err_, &stage_, &row_, headerOnly);
    position_ = from + static_cast<std::uint64_t>(source_.pub.next_input_byte - start) + source_.skipPending;
    bool suspended = stage_ != Stage::done && !(headerOnly && stage_ != Stage::header);
    if (!usable || (suspended && source_.pub.bytes_in_buffer > kMaxPendingBytes)) failed_ = true;
  }

  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  Source source_{};
  jpeg_progress_mgr progress_{};
  // Offsets count bytes of the body: pending_ holds those from keptFrom_ up
  // to received_, and the decoder reads on from position_ (which a skip can
  // carry past received_).
  std::vector<std::uint8_t> pending_;
  std::uint64_t keptFrom_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t nextWindowEnd_ = 0;
  bool held_ = false;  // arithmetic-coded: decoded only in finish()
  std::vector<JSAMPLE> row_;
  Stage stage_ = Stage::header;
  bool created_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Decoder> makeJpegDecoder() { return std::make_unique<JpegDecoder>(); }

}  // namespace feedsmith::image
