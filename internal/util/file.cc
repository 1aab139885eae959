#include "internal/util/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace util {

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Error NotRegular(const std::string& path) { return Error{"open " + path + ": not a regular file"}; }

// Reads to the end into `buf`, starting with room for `expected` bytes. For a
// regular file a short read is its end, which saves the read that returns 0.
Result<void> ReadLoop(int fd, const std::string& path, std::string& buf, size_t expected,
                      bool regular) {
  size_t used = 0;
  size_t room = expected + 1;
  for (;;) {
    ssize_t n = 0;
    int err = 0;
    buf.resize_and_overwrite(used + room, [&](char* p, size_t) {
      n = ::read(fd, p + used, room);
      if (n < 0) err = errno;
      return used + (n > 0 ? static_cast<size_t>(n) : 0);
    });
    if (n < 0) {
      if (err == EINTR) continue;
      buf.clear();
      return std::unexpected(SystemError("read", path, err));
    }
    used += static_cast<size_t>(n);
    if (n == 0 || (regular && static_cast<size_t>(n) < room)) return {};
    room = used < 65536 ? 65536 : used;
  }
}

}  // namespace

Result<std::string> ReadAll(int fd, const std::string& path) {
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string data;
  TRY(ReadLoop(fd, path, data, regular ? static_cast<size_t>(st.st_size) : 65536, regular));
  return data;
}

Result<void> ReadFileAt(int dirFd, const char* name, const std::string& path, std::string& buf,
                        bool knownRegular) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  Fd file{dirFd >= 0 ? ::openat(dirFd, name, flags) : ::open(path.c_str(), flags)};
  if (file.fd < 0) {
    int err = errno;
    struct stat st;
    const int rc = dirFd >= 0 ? ::fstatat(dirFd, name, &st, 0) : ::stat(path.c_str(), &st);
    if (rc == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return std::unexpected(NotRegular(path));  // a socket cannot be opened at all
    }
    return std::unexpected(SystemError("open", path, err));
  }
  if (knownRegular) {
    // No fstat for the size: the buffer's room is tried first, and a file
    // that fills it is read on until its end.
    return ReadLoop(file.fd, path, buf, std::max(buf.capacity(), size_t{65536}) - 1, true);
  }
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return std::unexpected(SystemError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(SystemError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(NotRegular(path));
  return ReadLoop(file.fd, path, buf, static_cast<size_t>(st.st_size), true);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace util
