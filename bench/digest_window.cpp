// The package digest's ways of reading, side by side: 64 KiB read() calls
// into one buffer, a sliding mmap window (a few MiB, MADV_SEQUENTIAL, unmapped
// as it goes), and read() calls on a thread of their own into a small ring of
// blocks that the hashing thread takes in turn, so the kernel's copy overlaps
// the hashing. Prints the wall time in seconds.
//   digest_window FILE read|mmap|thread WINDOW_MIB   (for thread: the block size in KiB)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE read|mmap|thread WINDOW_MIB|BLOCK_KIB\n", argv[0]);
    return 64;
  }
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  const std::size_t window = static_cast<std::size_t>(std::atoi(argv[3])) << 20;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  const auto start = std::chrono::steady_clock::now();
  if (std::strcmp(argv[2], "read") == 0) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
      EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
  } else if (std::strcmp(argv[2], "thread") == 0) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::size_t block = static_cast<std::size_t>(std::atoi(argv[3])) << 10;
    constexpr std::size_t kBlocks = 8;
    std::vector<std::vector<unsigned char>> ring(kBlocks, std::vector<unsigned char>(block));
    std::vector<std::size_t> lengths(kBlocks);
    std::size_t produced = 0, consumed = 0;
    bool done = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread reader([&] {
      for (;;) {
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return produced - consumed < kBlocks; });
        }
        ssize_t n = ::read(fd, ring[produced % kBlocks].data(), block);
        std::lock_guard lock(mutex);
        if (n <= 0) {
          done = true;
        } else {
          lengths[produced % kBlocks] = static_cast<std::size_t>(n);
          ++produced;
        }
        changed.notify_all();
        if (n <= 0) return;
      }
    });
    for (;;) {
      std::size_t index;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return consumed < produced || done; });
        if (consumed == produced) break;
        index = consumed % kBlocks;
      }
      EVP_DigestUpdate(ctx, ring[index].data(), lengths[index]);
      std::lock_guard lock(mutex);
      ++consumed;
      changed.notify_all();
    }
    reader.join();
  } else {
    for (off_t at = 0; at < st.st_size; at += static_cast<off_t>(window)) {
      const auto length = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(window), st.st_size - at));
      void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, at);
      if (p == MAP_FAILED) return 1;
      ::madvise(p, length, MADV_SEQUENTIAL);
      EVP_DigestUpdate(ctx, p, length);
      ::munmap(p, length);
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  std::printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
