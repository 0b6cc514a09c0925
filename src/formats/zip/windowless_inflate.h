// Inflating the end of a deflate stream without the bytes that came before it.
//
// A deflate stream can be decoded from any block boundary, except that its
// copies may reach up to 32 KiB back into output decoded before that boundary.
// Decoded from there without that window, each byte is a literal, a copy of a
// byte decoded since, or a copy from the unknown window; only the last kind is
// unknown, and it is marked so. The decoder is our own because it must track
// that, and it reads bytes from strangers: every read is bounds-checked, its
// output is capped, and the work it may spend is a budget the caller sets.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace feedsmith {

// What decoding from one bit position gave: the output to the stream's end,
// and for each byte whether it copied from the unknown window.
struct WindowlessOutput {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> unknown;  // 1 where the byte's value is not known
  std::size_t blocks = 0;             // the blocks decoded, the first one included
};

// Decodes `data` from bit `startBit` (bit 0 is the lowest of the first byte) as
// deflate blocks up to the final one, which must end in the last byte of
// `data`. Nothing when that is not a valid run of blocks, when the output would
// pass `maxOutput` (then `*tooLarge` is set, where given), when decoding would
// spend more than `budget` steps (a symbol or a stored byte each), which is
// reduced by what it spent, or once `*cancel` is set (by another thread).
std::optional<WindowlessOutput> inflateWithoutWindow(std::span<const std::uint8_t> data, std::uint64_t startBit,
                                                     std::size_t maxOutput, std::uint64_t& budget,
                                                     bool* tooLarge = nullptr,
                                                     const std::atomic<bool>* cancel = nullptr);

// The same output found by searching: tries each bit position of `data` from
// the first on, and returns the first from which decoding succeeds through at
// least `minBlocks` blocks, with the position in `startBit`. Nothing when none
// does within `budget`, or when a decode passes `maxOutput` (`*tooLarge` then
// set): starting earlier could only give more. Bytes inside a block can pass for a block of their own
// that runs to the end (a stored block's payload, say), so asking for two
// blocks or more refuses the simplest of those; a stream built to mislead can
// still do so, which only a decode from the stream's start rules out. `cancel` as above.
std::optional<WindowlessOutput> inflateFromFirstBoundary(std::span<const std::uint8_t> data, std::size_t maxOutput,
                                                         std::uint64_t& budget, std::uint64_t& startBit,
                                                         std::size_t minBlocks = 2, bool* tooLarge = nullptr,
                                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace feedsmith
