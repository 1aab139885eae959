#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "internal/util/error.h"

namespace util {

// Owns an open descriptor (or -1) and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd();

  int get() const { return fd_; }
  // Gives the descriptor up without closing it, for a caller that checks the close.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Reads an open descriptor until a read returns 0: a short read is no end
// (FUSE with direct_io, files over the kernel's 2 GiB a read), an
// interrupted one is tried again. Errors name `path`. The buffer starts with
// room for `expected` bytes and doubles. `sized`: `expected` is the size
// fstat gave the regular file, and a read that reaches it without filling
// the room it had is taken as the end. At most `limit` + 1 bytes are read: a
// text longer than `limit` is what a caller tells a file that is too large
// by. Running out of memory for the text is ReadOutOfMemory(path). The text
// is read into `buffer`, whose room is used again.
Result<std::string> ReadToEnd(int fd, const std::string& path, size_t expected, bool sized,
                              size_t limit = SIZE_MAX, std::string buffer = {});

// ReadToEnd with the size and kind that fstat tells.
Result<std::string> ReadAll(int fd, const std::string& path, size_t limit = SIZE_MAX);

// "read PATH: Cannot allocate memory", without an errnum: it says nothing
// about the system's other files.
Error ReadOutOfMemory(std::string_view path);

// Writes all of `data`, retrying interrupted and short writes; 0, or the
// errno of the write that failed (EIO for one that made no progress).
int WriteAll(int fd, std::string_view data);

// Makes a system call again for as long as it fails with EINTR: a signal
// handled during it (NFS, FUSE) is no failure of the call. Not for close,
// which on Linux has let the descriptor go even then.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto rc = call();
    if (rc != -1 || errno != EINTR) return rc;
  }
}

// `path` with every link resolved; a failure is "OP PATH: cause".
Result<std::string> RealPath(std::string_view op, const std::string& path);

}  // namespace util
