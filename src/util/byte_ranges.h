// The byte ranges of a file that hold its real bytes, sorted and disjoint.
//
// A download that leaves out what no reader will read writes only some ranges
// of its file and leaves holes elsewhere; this is the record of what it wrote,
// handed with the file so that a reader can refuse to take a hole for data.
#pragma once

#include <cstdint>
#include <vector>

namespace feedsmith {

struct ByteRange {
  std::uint64_t start = 0, end = 0;  // [start, end)
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class ByteRanges {
 public:
  // Adds [start, end), which must begin at or after the end of the last range
  // added (ranges are recorded in file order); one that meets the last merges with it.
  void append(std::uint64_t start, std::uint64_t end);

  // True when every byte of [start, end) lies in a range; an empty range is always covered.
  bool covers(std::uint64_t start, std::uint64_t end) const;

  // Where the run of kept bytes that ends at `end` starts: `end` itself when
  // the byte before it was not kept.
  std::uint64_t keptRunBefore(std::uint64_t end) const;

  const std::vector<ByteRange>& ranges() const { return ranges_; }
  // How many bytes the ranges hold together.
  std::uint64_t size() const;

 private:
  std::vector<ByteRange> ranges_;
};

}  // namespace feedsmith
