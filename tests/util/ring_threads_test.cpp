// The two sides of a ring on their threads: the first failure of either side
// is the one passed on, it releases the side still waiting instead of leaving
// it blocked, and a thread the system will not start is the run's own error.
#include "util/ring_threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fixtures/sanitizers.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

const std::string kBytes(64, 'x');
Bytes block() { return Bytes(reinterpret_cast<const std::uint8_t*>(kBytes.data()), kBytes.size()); }

// What finish() rethrows, or "" when it returns.
std::string failureOf(RingThreads& threads) {
  try {
    threads.finish();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(RingThreads, EverySideRunsToTheEndWithoutAFailure) {
  BlockRing ring(2, 16, 2);
  RingThreads threads(ring);
  std::atomic<std::size_t> seen[2] = {0, 0};
  for (int reader : {0, 1})
    threads.start([&, reader] { ring.read(reader, [&](Bytes b) { seen[reader] += b.size(); }); });
  threads.run([&] {
    for (int i = 0; i < 10; ++i) ring.push(block());
    ring.close();
  });
  EXPECT_EQ(failureOf(threads), "");
  EXPECT_EQ(seen[0], 10 * kBytes.size());
  EXPECT_EQ(seen[1], 10 * kBytes.size());
}

TEST(RingThreads, TheFirstFailureIsPassedOnAndReleasesTheOtherSides) {
  const struct {
    const char* name;
    bool readerFails, producerFails;
    std::string expected;
  } cases[] = {
      // The producer finds the ring aborted (push gives false) and ends with a failure of its own, which came second.
      {"a reader, then the producer", true, true, "reader"},
      {"a reader alone", true, false, "reader"},
      {"the producer alone", false, true, "producer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockRing ring(2, 16, 2);
    RingThreads threads(ring);
    // Reader 0 never fails: it would wait for ever on a ring nobody aborted.
    threads.start([&] { ring.read(0, [](Bytes) {}); });
    threads.start([&] {
      ring.read(1, [&](Bytes) {
        if (c.readerFails) throw FileError("reader");
      });
    });
    threads.run([&] {
      while (ring.push(block())) {
        if (c.producerFails && !c.readerFails) throw FormatError("producer");
      }
      if (c.producerFails) throw FormatError("producer");
    });
    EXPECT_EQ(failureOf(threads), c.expected);
  }
}

TEST(RingThreads, DestroyingItStopsSidesThatStillWait) {
  BlockRing ring(2, 16, 1);
  std::atomic<bool> ended{false};
  {
    RingThreads threads(ring);
    threads.start([&] {
      ring.read(0, [](Bytes) {});  // waits: nothing is pushed, nothing closes the ring
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The address space in use now, from /proc.
rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

TEST(RingThreads, AThreadTheSystemWillNotStartIsTheRunsOwnError) {
  if (testing::kAddressSanitizer || kThreadSanitizer)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit leaves";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for what the child does, none for new thread stacks: the threads
    // wait, so that the stacks the process kept from earlier ones run out too.
    constexpr int kReaders = 512;
    BlockRing ring(1, 16, kReaders);
    rlimit limit{addressSpaceInUse() + (rlim_t(1) << 20), RLIM_INFINITY};
    std::string message = "no error";
    if (::setrlimit(RLIMIT_AS, &limit) != 0) message = "setrlimit failed";
    else {
      try {
        RingThreads threads(ring);
        for (int reader = 0; reader < kReaders; ++reader)
          threads.start([&ring, reader] { ring.read(reader, [](Bytes) {}); });
      } catch (const ThreadStartError& error) {
        message = error.what();
      } catch (const std::exception& error) {
        message = std::string("another error: ") + error.what();
      }
    }
    (void)!::write(out[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the child died instead of failing cleanly";
  EXPECT_EQ(message, "Could not start a worker thread: Resource temporarily unavailable.");
}

}  // namespace
}  // namespace feedsmith
