// Serves the files of one folder on 127.0.0.1 for the benchmarks, each answer
// after a fixed latency, many requests at once:
//   feedsmith-bench-server FOLDER LATENCY_MS
// Prints the port on standard output, then serves until killed.
#include <fcntl.h>
// cpp-httplib queues 5 connections by default; 50 clients connecting at once overflowed
// that, and each refused SYN cost a second's retransmission. Real image hosts queue far more.
#define CPPHTTPLIB_LISTEN_BACKLOG 512
#include <httplib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace {

struct Mapped {
  const char* data = nullptr;
  std::size_t size = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER LATENCY_MS\n", argv[0]);
    return 64;
  }
  // Mapped once, so that serving costs no copy of the file per request.
  std::map<std::string, Mapped> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    int fd = ::open(entry.path().c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
    Mapped m;
    m.size = static_cast<std::size_t>(st.st_size);
    if (m.size > 0) {
      void* p = ::mmap(nullptr, m.size, PROT_READ, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) return 1;
      m.data = static_cast<const char*>(p);
    }
    ::close(fd);
    files["/" + entry.path().filename().string()] = m;
  }
  const auto latency = std::chrono::milliseconds(std::stol(argv[2]));

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(256); };
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(latency);
    auto found = files.find(req.path);
    if (found == files.end()) {
      res.status = 404;
      return;
    }
    Mapped m = found->second;
    res.set_content_provider(m.size, "application/octet-stream",
                             [m](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(m.data + offset, std::min<std::size_t>(length, 1 << 20));
                             });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::printf("%d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
