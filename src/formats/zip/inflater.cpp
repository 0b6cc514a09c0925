// The inflater of entry data over ISA-L or zlib; see inflater.h.
#include "formats/zip/inflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "build_settings.h"

#if FEEDSMITH_WITH_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace feedsmith {
namespace {

// Both libraries count in 32 bits.
constexpr std::size_t kMaxStep = std::numeric_limits<std::uint32_t>::max();

}  // namespace

#if FEEDSMITH_WITH_ISAL

struct Inflater::State {
  inflate_state isal{};
};

Inflater::Inflater(bool checksum) : state_(std::make_unique<State>()) {
  isal_inflate_init(&state_->isal);
  // Raw deflate either way; "gzip without a header" adds the CRC-32 of the output and reads no trailer.
  state_->isal.crc_flag = checksum ? ISAL_GZIP_NO_HDR : ISAL_DEFLATE;
}

Inflater::~Inflater() = default;

Inflater::Progress Inflater::inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                                     std::size_t outSize) {
  inflate_state& s = state_->isal;
  s.next_in = const_cast<std::uint8_t*>(in);  // ISA-L's field is not const; it only reads
  s.avail_in = static_cast<std::uint32_t>(std::min(inSize, kMaxStep));
  s.next_out = out;
  s.avail_out = static_cast<std::uint32_t>(std::min(outSize, kMaxStep));
  const std::uint32_t inBefore = s.avail_in, outBefore = s.avail_out;
  const int rc = isal_inflate(&s);
  Progress p;
  p.used = inBefore - s.avail_in;
  p.made = outBefore - s.avail_out;
  p.ended = s.block_state == ISAL_BLOCK_FINISH;
  p.damaged = rc < 0 || (!p.ended && p.used == 0 && p.made == 0 && inBefore > 0 && outBefore > 0);
  return p;
}

std::uint32_t Inflater::crc() const { return state_->isal.crc; }

std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return crc32_gzip_refl(crc, data, size);
}

#else

struct Inflater::State {
  z_stream z{};
  bool checksum = false;
  std::uint32_t crc = 0;
  ~State() { inflateEnd(&z); }
};

Inflater::Inflater(bool checksum) : state_(std::make_unique<State>()) {
  state_->checksum = checksum;
  if (inflateInit2(&state_->z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() = default;

Inflater::Progress Inflater::inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                                     std::size_t outSize) {
  z_stream& z = state_->z;
  z.next_in = const_cast<Bytef*>(in);  // zlib's field is not const; it only reads
  z.avail_in = static_cast<uInt>(std::min(inSize, kMaxStep));
  z.next_out = out;
  z.avail_out = static_cast<uInt>(std::min(outSize, kMaxStep));
  const uInt inBefore = z.avail_in, outBefore = z.avail_out;
  const int rc = ::inflate(&z, Z_NO_FLUSH);
  Progress p;
  p.used = inBefore - z.avail_in;
  p.made = outBefore - z.avail_out;
  p.ended = rc == Z_STREAM_END;
  // Z_BUF_ERROR with input left means no progress is possible.
  p.damaged = rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_in == 0);
  if (state_->checksum) state_->crc = updateCrc32(state_->crc, out, p.made);
  return p;
}

std::uint32_t Inflater::crc() const { return state_->crc; }

std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const auto n = static_cast<uInt>(std::min(size, kMaxStep));
    crc = static_cast<std::uint32_t>(::crc32(crc, data, n));
    data += n;
    size -= n;
  }
  return crc;
}

#endif

}  // namespace feedsmith
