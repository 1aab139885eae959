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

// Reads to the end, starting with room for `expected` bytes and one more.
// For a regular file a read that leaves room is its end: the read that
// would return 0 is saved, one system call per recipe.
Result<std::string> ReadLoop(int fd, const std::string& path, size_t expected, bool regular) {
  std::string data;
  size_t used = 0;
  for (size_t room = expected + 1;; room = std::max(used, size_t{65536})) {
    ssize_t n = 0;
    data.resize_and_overwrite(used + room, [&](char* p, size_t) {
      n = ::read(fd, p + used, room);
      return used + static_cast<size_t>(std::max(n, ssize_t{0}));
    });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError("read", path, errno));
    used += static_cast<size_t>(n);
    if (n == 0 || (regular && static_cast<size_t>(n) < room)) return data;
  }
}

}  // namespace

Result<std::string> ReadAll(int fd, const std::string& path) {
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return ReadLoop(fd, path, regular ? static_cast<size_t>(st.st_size) : 65536, regular);
}

Result<std::string> ReadRegularFile(int dirFd, const char* name, const std::string& path,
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
  // The listing's word saves an fstat per recipe; the buffer then starts at
  // the size of a large recipe and grows.
  if (knownRegular) return ReadLoop(file.fd, path, 16 * 1024, true);
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return std::unexpected(SystemError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(SystemError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(NotRegular(path));
  return ReadLoop(file.fd, path, static_cast<size_t>(st.st_size), true);
}

}  // namespace util
