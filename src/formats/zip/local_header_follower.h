// Following a zip archive's local file headers while its bytes stream in, to
// tell which of them are the data of an entry that nobody will read.
//
// A download of a package can then leave that data out of its file (see
// import/remote_package.cpp). The follower only ever says "keep" where it is
// unsure: every local header, the data of every entry whose name may be read,
// and everything from the first point where it loses track to the end of the
// stream, which is where the central directory lies. It loses track at a data
// descriptor (the data's length is not in the header), where the next header
// should start and none does, and where an entry's data would run past the
// body's announced length. It holds at most one header (64 KiB of name and as
// much of extra field), whatever the pieces it is fed and wherever they split.
//
// Nothing here has to be right for a reader to be safe: the ranges it keeps
// are checked on every read (archive_file.h), so a follower fooled by a
// hostile archive costs a second download, never a wrong answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "util/byte_ranges.h"
#include "util/byte_reader.h"

namespace feedsmith {

class LocalHeaderFollower {
 public:
  // `mayBeRead` says, from an entry's name as its local header gives it,
  // whether anyone may read its data.
  explicit LocalHeaderFollower(std::function<bool(std::string_view)> mayBeRead);

  // The body's announced length, before the first piece: data that would run past it is not followed.
  void announced(std::uint64_t length) { announced_ = length; }

  // The stream's next piece: calls `keep` with each part of it to keep, in
  // order, and the offset of that part in the stream.
  void feed(Bytes piece, const std::function<void(std::uint64_t offset, Bytes part)>& keep);

  // The stream's ranges kept so far.
  const ByteRanges& kept() const { return kept_; }
  // How many bytes have been fed.
  std::uint64_t position() const { return at_; }
  // Whether anything fed so far was left out.
  bool dropped() const { return kept_.size() != at_; }

 private:
  // What the header collected so far says, once it is whole: the next state.
  void headerComplete();

  enum class State { header, data, lost };
  std::function<bool(std::string_view)> mayBeRead_;
  std::optional<std::uint64_t> announced_;
  State state_ = State::header;
  std::vector<std::uint8_t> header_;  // the header being collected
  std::size_t headerSize_ = 0;        // its whole length, once its fixed part is in; 0 before
  std::uint64_t dataLeft_ = 0;        // of the entry whose data is passing
  bool keepData_ = true;
  std::uint64_t at_ = 0;
  ByteRanges kept_;
};

}  // namespace feedsmith
