// What every fuzz target shares: the engine log kept off the console (a parser's error lines
// are expected and would drown the fuzzer's own output), and scratch places for parsers that
// read files.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace lt::fuzz {

inline void QuietLog() {
  Debug::SetFrameThread();
  Debug::SetConsoleSink([](LogType, std::string_view) {});
}

// A private folder made once per process (mkdtemp), removed at exit. In memory (/dev/shm)
// where there is one: the persistent manifest's writes flush to storage on every input.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string tmpl = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/lanthorn-fuzz-XXXXXX" : "/tmp/lanthorn-fuzz-XXXXXX";
    const char* made = ::mkdtemp(tmpl.data());
    if (!made) std::abort();
    std::string d = made;
    static std::string removeAtExit;
    removeAtExit = d;
    std::atexit([] { std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return d;
  }();
  return dir;
}

// An in-memory file reachable by path, rewritten with each input: the bundle reader opens
// paths, and a memfd keeps the fuzzer off the disk.
class MemFile {
 public:
  MemFile() : fd_(::memfd_create("lanthorn-fuzz", 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& Write(const uint8_t* data, size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

inline std::string_view Bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace lt::fuzz
