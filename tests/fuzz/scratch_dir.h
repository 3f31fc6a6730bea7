// A folder of the target's own for the files it hands the engine.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace tavo::fuzz {

// A folder of the target's own, removed at exit.
class ScratchDir {
 public:
  // In memory where the machine has such a folder: a file system on disk
  // writes every rewritten file back at its close, a hundred times the cost
  // of the input's own work.
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
    path_ = base / ("tavo-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A file the target rewrites for every input, kept open and written over in
// place: a new file per input, or one cut to nothing and filled again, costs
// its creation and removal or a fresh set of pages each time.
class InPlaceFile {
 public:
  // Opens (or makes) the file at `path`, keeping what it holds.
  explicit InPlaceFile(std::string path) : path_(std::move(path)), fd_(open(path_.c_str(), O_RDWR | O_CREAT, 0600)) {
    if (fd_ < 0) __builtin_trap();
    size_ = static_cast<size_t>(lseek(fd_, 0, SEEK_END));
  }
  ~InPlaceFile() { close(fd_); }
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  const std::string& path() const { return path_; }
  // The file holds these bytes and no more.
  void Write(const uint8_t* bytes, size_t n) {
    if (pwrite(fd_, bytes, n, 0) != static_cast<ssize_t>(n)) __builtin_trap();
    if (n != size_ && ftruncate(fd_, static_cast<off_t>(n)) != 0) __builtin_trap();
    size_ = n;
  }

 private:
  std::string path_;
  int fd_;
  size_t size_ = 0;
};

}  // namespace tavo::fuzz
