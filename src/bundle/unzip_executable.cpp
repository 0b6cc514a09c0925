// Capturing what the signature readers read of an executable; see unzip_executable.h.
//
// Which bytes are wanted is found by running the readers themselves on the
// bytes captured so far: where they ask for bytes not yet captured, that range
// is wanted, and the readers run again once it has streamed past. So the file
// holds exactly what they will read later, whatever the layout.
#include "bundle/unzip_executable.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "bundle/sparse_file.h"
#include "formats/signature/code_signature.h"
#include "formats/signature/signer_certificate.h"
#include "util/errors.h"
#include "util/thread_start.h"

namespace feedsmith {
namespace {

// Headers and load commands take kilobytes and signatures megabytes; a reader
// wanting more than this is following a hostile layout, so the entry is copied whole instead.
constexpr std::uint64_t kMaxWantedBytes = 64ull << 20;
constexpr std::uint64_t kFirstRange = std::uint64_t{64} * 1024;
// Each round finds one more range (a slice's header, its load commands, the superblob, a blob).
constexpr int kMaxRounds = 256;

// Thrown through the readers (it is not a std::exception, which they catch) when they ask for bytes not captured.
struct NeedBytes {
  std::uint64_t offset, length;
};
struct GiveUp {};

// A signature this far past the bytes streamed is read from the entry's end decoded on its own.
constexpr std::uint64_t kJumpDistance = 4ull << 20;
// How many times the end is decoded from further back before the entry is streamed to the signature.
constexpr int kMaxTailSteps = 6;

class CapturedBytes final : public ByteSource {
 public:
  // `backing`, when given, supplies every wanted range at once (a stored entry).
  CapturedBytes(std::uint64_t size, const ByteSource* backing) : size_(size), backing_(backing) {}
  std::uint64_t size() const override { return size_; }

  // Adds [offset, offset + length) to the wanted ranges, merged with those it touches.
  void want(std::uint64_t offset, std::uint64_t length) {
    std::uint64_t start = offset, end = std::min(size_, checkedAdd(offset, length));
    if (start >= end) return;
    auto it = ranges_.lower_bound(start);
    if (it != ranges_.begin() && endOf(*std::prev(it)) >= start) --it;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> merged;
    std::uint64_t kept = 0;
    while (it != ranges_.end() && it->first <= end) {
      start = std::min(start, it->first);
      end = std::max(end, endOf(*it));
      kept += it->second.size();
      merged.emplace_back(it->first, std::move(it->second));
      it = ranges_.erase(it);
    }
    wantedBytes_ += (end - start) - kept;
    if (wantedBytes_ > kMaxWantedBytes) throw GiveUp{};
    std::vector<std::uint8_t> bytes(end - start);
    for (const auto& [at, old] : merged)
      std::copy(old.begin(), old.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at - start));
    if (backing_) {
      bytes = backing_->read(start, end - start);
      markFilled(start, end);
    }
    ranges_[start] = std::move(bytes);
  }

  // Copies streamed bytes at `offset` into the wanted ranges they meet.
  void fill(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    const std::uint64_t end = offset + size;
    for (auto& range : ranges_) {
      const std::uint64_t from = std::max(range.first, offset), to = std::min(endOf(range), end);
      if (from >= to) continue;
      std::memcpy(range.second.data() + (from - range.first), data + (from - offset), to - from);
      markFilled(from, to);
    }
  }

  bool isFilled(std::uint64_t offset, std::uint64_t length) const {
    auto it = filled_.upper_bound(offset);
    return it != filled_.begin() && std::prev(it)->second >= offset + length;
  }

  void writeTo(int fd) const { writeSparseFile(fd, size_, ranges_); }

 protected:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    auto it = ranges_.upper_bound(offset);
    if (it != ranges_.begin() && isFilled(offset, out.size())) {
      --it;
      if (offset + out.size() <= endOf(*it)) {
        std::memcpy(out.data(), it->second.data() + (offset - it->first), out.size());
        return;
      }
    }
    throw NeedBytes{offset, out.size()};
  }

 private:
  using Range = std::pair<const std::uint64_t, std::vector<std::uint8_t>>;
  static std::uint64_t endOf(const Range& range) { return range.first + range.second.size(); }

  void markFilled(std::uint64_t from, std::uint64_t to) {
    auto it = filled_.upper_bound(from);
    if (it != filled_.begin() && std::prev(it)->second >= from) {
      --it;
      from = it->first;
      to = std::max(to, it->second);
      it = filled_.erase(it);
    }
    while (it != filled_.end() && it->first <= to) {
      to = std::max(to, it->second);
      it = filled_.erase(it);
    }
    filled_[from] = to;
  }

  std::uint64_t size_;
  const ByteSource* backing_;
  KeptRanges ranges_;                              // wanted ranges by start, disjoint
  std::map<std::uint64_t, std::uint64_t> filled_;  // bytes captured so far, [from, to)
  std::uint64_t wantedBytes_ = 0;
};

// Runs each reader of the executable on what is captured and returns the
// ranges they wait for, one per reader still waiting: run apart, they ask for
// their blobs at once, while all are still ahead of a stream.
std::vector<NeedBytes> runReaders(const CapturedBytes& captured) {
  std::vector<NeedBytes> needs;
  auto run = [&](auto reader) {
    try {
      reader();
    } catch (const NeedBytes& need) {
      needs.push_back(need);
    } catch (const FormatError&) {
      // Damage: this reader needs no more bytes. It is reported when the
      // unpacked executable is read, with the file's name.
    }
  };
  run([&] { readEntitlements(captured); });
  run([&] { readRequirementsText(captured); });
  // The CMS blob is only found here, not decoded: its bytes are what is wanted.
  run([&] { readSignerBlob(captured); });
  return needs;
}

// Streams the deflated entry from its start, capturing what the readers ask
// for as it streams by; the readers run again whenever a range they wait for
// has arrived, and what they then ask for in the piece at hand is taken from it.
// With `mayJump`, stops once every range still wanted lies far ahead, and says so.
// `cancel` ends it early from another thread (then it gives up).
bool capturePass(ZipArchive& archive, const std::string& name, CapturedBytes& captured, bool mayJump,
                 const std::atomic<bool>* cancel = nullptr) {
  captured.want(0, kFirstRange);
  std::vector<NeedBytes> waiting = {NeedBytes{0, std::min(kFirstRange, captured.size())}};
  std::uint64_t streamed = 0;
  int rounds = 0;
  bool jumped = false;
  archive.readPrefix(
      name,
      [&](const std::uint8_t* data, std::size_t n) {
        const std::uint64_t pieceStart = streamed;
        captured.fill(pieceStart, data, n);
        streamed += n;
        auto arrived = [&](const NeedBytes& need) { return need.offset + need.length <= streamed; };
        while (std::any_of(waiting.begin(), waiting.end(), arrived)) {
          if (++rounds > kMaxRounds) throw GiveUp{};
          waiting = runReaders(captured);
          bool inPiece = false;
          for (const NeedBytes& need : waiting) {
            // Bytes before this piece are gone for this pass.
            if (need.offset < pieceStart) throw GiveUp{};
            captured.want(need.offset, need.length);
            inPiece = inPiece || need.offset < streamed;
          }
          if (inPiece) captured.fill(pieceStart, data, n);
        }
        auto farAhead = [&](const NeedBytes& need) { return need.offset > streamed + kJumpDistance; };
        jumped = mayJump && !waiting.empty() && std::all_of(waiting.begin(), waiting.end(), farAhead);
        // Once no reader waits, the rest of the entry is never read: not inflated at all.
        return !waiting.empty() && !jumped;
      },
      cancel);
  if (!waiting.empty() && !jumped) throw GiveUp{};
  return jumped;
}

// Serves the readers from the entry's end decoded without its window: true
// when it holds every byte they ask for. A wanted byte that copies from the
// unknown window, or lies before the decoded part, sends the decode further
// back. False at once when `*cancel` is set (from another thread).
bool captureTail(ZipArchive& archive, const std::string& name, CapturedBytes& captured,
                 const std::atomic<bool>* cancel = nullptr) {
  std::uint64_t from = captured.size();
  for (const NeedBytes& need : runReaders(captured)) from = std::min(from, need.offset);
  int rounds = 0;
  for (int step = 0; step < kMaxTailSteps; ++step) {
    const std::optional<ZipArchive::Tail> tail = archive.readTail(name, from, cancel);
    if (!tail) return false;
    auto isKnown = [&](const NeedBytes& need) {
      if (need.offset < tail->start) return false;
      const auto first = tail->unknown.begin() + static_cast<std::ptrdiff_t>(need.offset - tail->start);
      const auto last = first + static_cast<std::ptrdiff_t>(std::min(need.length, captured.size() - need.offset));
      return std::find(first, last, std::uint8_t{1}) == last;
    };
    for (bool stepBack = false; !stepBack;) {
      if (++rounds > kMaxRounds) throw GiveUp{};
      const std::vector<NeedBytes> needs = runReaders(captured);
      if (needs.empty()) return true;
      for (const NeedBytes& need : needs) {
        if (!isKnown(need)) {
          stepBack = true;
          // Twice as far back from the end as this decode began, or from before the byte itself.
          const std::uint64_t span = captured.size() - tail->start;
          from = std::min({from, need.offset, tail->start > span ? tail->start - span : 0});
          continue;
        }
        captured.want(need.offset, need.length);
        captured.fill(need.offset, tail->bytes.data() + (need.offset - tail->start),
                      static_cast<std::size_t>(std::min(need.length, captured.size() - need.offset)));
      }
    }
  }
  return false;
}

// The end decoded alone into `tail` while, on a thread of its own, the entry
// streams from its start into `whole`: true when the end had every wanted
// byte, false when the stream is to be used. The stream costs the inflating of
// the whole entry, the end a few milliseconds when it succeeds and up to a
// tenth of a second when it gives up, which so runs beside the stream instead
// of before it. The first to have every byte cancels the other; the outcome
// is that of trying the end first, then the stream, but that a stream done
// first is taken (its bytes are the entry's, for certain).
bool captureTailOrStream(ZipArchive& archive, const std::string& name, CapturedBytes& tail, CapturedBytes& whole) {
  std::atomic<bool> cancelStream{false}, cancelTail{false};
  std::exception_ptr streamFailure;
  std::thread streaming;
  try {
    streaming = startThread([&] {
      try {
        capturePass(archive, name, whole, false, &cancelStream);
        cancelTail.store(true, std::memory_order_relaxed);
      } catch (...) {
        streamFailure = std::current_exception();
      }
    });
  } catch (const ThreadStartError&) {
    // No thread to be had: the same, in turn.
    if (captureTail(archive, name, tail)) return true;
    capturePass(archive, name, whole, false);
    return false;
  }
  bool tailWon = false;
  {
    // However the end's decode ends, an exception included, the stream is joined, and cancelled unless it is wanted.
    struct Join {
      std::thread& thread;
      std::atomic<bool>& cancel;
      bool keep = false;
      ~Join() {
        if (!keep) cancel.store(true, std::memory_order_relaxed);
        thread.join();
      }
    } join{streaming, cancelStream};
    tailWon = captureTail(archive, name, tail, &cancelTail);
    join.keep = !tailWon;
  }
  if (tailWon) return true;
  if (streamFailure) std::rethrow_exception(streamFailure);
  return false;
}

void copyWhole(ZipArchive& archive, const std::string& name, int fd) {
  startOver(fd);
  archive.extract(name, fd);
}

}  // namespace

void unpackExecutable(ZipArchive& archive, const std::string& name, int fd) {
  try {
    if (std::unique_ptr<ByteSource> stored = archive.storedData(name)) {
      CapturedBytes captured(stored->size(), stored.get());
      captured.want(0, kFirstRange);
      // Each round reads the ranges the readers asked for straight from the archive.
      for (int round = 0; round < kMaxRounds; ++round) {
        std::vector<NeedBytes> needs = runReaders(captured);
        if (needs.empty()) return captured.writeTo(fd);
        for (const NeedBytes& need : needs) captured.want(need.offset, need.length);
      }
      throw GiveUp{};
    }

    // Deflated: the head in one pass, then the end decoded on its own where
    // the signature lies far ahead; failing that, one pass to the signature.
    CapturedBytes captured(archive.declaredSize(name), nullptr);
    if (capturePass(archive, name, captured, true)) {
      CapturedBytes whole(archive.declaredSize(name), nullptr);
      if (!captureTailOrStream(archive, name, captured, whole)) return whole.writeTo(fd);
    }
    captured.writeTo(fd);
  } catch (const GiveUp&) {
    copyWhole(archive, name, fd);
  }
}

}  // namespace feedsmith
