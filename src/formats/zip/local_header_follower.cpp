// Following local file headers through a stream; see local_header_follower.h.
#include "formats/zip/local_header_follower.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "formats/zip/zip_records.h"

namespace feedsmith {
namespace {

using zip::kFlagDataDescriptor;
using zip::kLocalHeader;
using zip::kLocalHeaderSize;
using zip::kZip64ExtraId;

constexpr std::uint32_t kSaturated = 0xFFFFFFFF;

// The compressed size a local header's ZIP64 field gives. There the field
// holds both sizes, the uncompressed one first, whichever is saturated.
std::optional<std::uint64_t> zip64CompressedSize(Bytes extra) {
  ByteReader r(extra);
  while (r.remaining() >= 4) {
    const std::uint16_t id = r.u16le(), length = r.u16le();
    if (length > r.remaining()) return std::nullopt;
    ByteReader field(r.bytes(length));
    if (id != kZip64ExtraId) continue;
    if (field.remaining() < 16) return std::nullopt;
    field.skip(8);
    return field.u64le();
  }
  return std::nullopt;
}

}  // namespace

LocalHeaderFollower::LocalHeaderFollower(std::function<bool(std::string_view)> mayBeRead)
    : mayBeRead_(std::move(mayBeRead)) {
  header_.reserve(kLocalHeaderSize);
}

void LocalHeaderFollower::feed(Bytes piece, const std::function<void(std::uint64_t, Bytes)>& keep) {
  auto pass = [&](std::size_t n, bool kept) {
    if (kept && n > 0) {
      kept_.append(at_, at_ + n);
      keep(at_, piece.first(n));
    }
    at_ += n;
    piece = piece.subspan(n);
  };
  while (!piece.empty()) {
    switch (state_) {
      case State::lost: pass(piece.size(), true); break;
      case State::data: {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(dataLeft_, piece.size()));
        dataLeft_ -= n;
        pass(n, keepData_);
        if (dataLeft_ == 0) state_ = State::header;
        break;
      }
      case State::header: {
        const std::size_t wanted = (headerSize_ == 0 ? kLocalHeaderSize : headerSize_) - header_.size();
        const std::size_t n = std::min(wanted, piece.size());
        header_.insert(header_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
        pass(n, true);
        if (n == wanted) headerComplete();
        break;
      }
    }
  }
}

void LocalHeaderFollower::headerComplete() {
  ByteReader r(header_);
  if (headerSize_ == 0) {
    // The fixed part: is it a header we can follow, and how long is the rest?
    const std::uint32_t signature = r.u32le();
    r.skip(2);  // version needed
    const std::uint16_t flags = r.u16le();
    r.skip(18);  // method, time, date, CRC-32, sizes
    const std::uint16_t nameLength = r.u16le(), extraLength = r.u16le();
    // Another record (the central directory, a spanning marker) or no record at all: from here on, everything.
    if (signature != kLocalHeader || (flags & kFlagDataDescriptor)) {
      state_ = State::lost;
      header_ = {};
      return;
    }
    headerSize_ = kLocalHeaderSize + nameLength + extraLength;
    if (headerSize_ > kLocalHeaderSize) return;  // collect the name and extra field
  }
  r.seek(18);
  std::uint64_t compressed = r.u32le();
  r.skip(4);
  const std::uint16_t nameLength = r.u16le(), extraLength = r.u16le();
  const std::string_view name(reinterpret_cast<const char*>(header_.data()) + kLocalHeaderSize, nameLength);
  if (compressed == kSaturated) {
    const std::optional<std::uint64_t> zip64 =
        zip64CompressedSize(Bytes(header_).subspan(kLocalHeaderSize + nameLength, extraLength));
    compressed = zip64.value_or(0);
    if (!zip64) state_ = State::lost;
  }
  if (state_ != State::lost && announced_ && (compressed > *announced_ || at_ > *announced_ - compressed))
    state_ = State::lost;
  if (state_ != State::lost) {
    keepData_ = mayBeRead_(name);
    dataLeft_ = compressed;
    state_ = compressed > 0 ? State::data : State::header;
  }
  header_.clear();
  headerSize_ = 0;
}

}  // namespace feedsmith
