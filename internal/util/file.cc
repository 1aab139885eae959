#include "internal/util/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace util {

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Error NotRegular(const std::string& path) { return Error{"open " + path + ": not a regular file"}; }

}  // namespace

Result<std::string> ReadAll(int fd, const std::string& path) {
  std::string data;
  struct stat st;
  size_t want = 64 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    want = static_cast<size_t>(st.st_size) + 1;  // +1 to see the end in one read
  }
  data.resize(want);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SystemError("read", path, errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  return data;
}

Result<std::string> ReadFile(const std::string& path) {
  // O_NONBLOCK so that opening a FIFO does not wait for a writer.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    int err = errno;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return std::unexpected(NotRegular(path));  // a socket cannot be opened at all
    }
    return std::unexpected(SystemError("open", path, err));
  }
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return std::unexpected(SystemError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(SystemError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(NotRegular(path));
  return ReadAll(file.fd, path);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace util
