#include "cmd/analyze-repo/standard_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace driver {

namespace {

// Whether `fd` was closed and now holds /dev/null.
util::Result<bool> FillIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return false;
  // The lower descriptors are open by now, so the lowest free one is `fd`.
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return std::unexpected(util::SystemError("open", "/dev/null", errno));
  if (null != fd) {
    const bool moved = ::dup2(null, fd) == fd;
    const int err = errno;
    ::close(null);
    if (!moved) return std::unexpected(util::SystemError("dup2", "/dev/null", err));
  }
  return true;
}

}  // namespace

util::Result<bool> OpenClosedStandardFds() {
  TRY(FillIfClosed(STDIN_FILENO));
  const bool out = TRY(FillIfClosed(STDOUT_FILENO));
  TRY(FillIfClosed(STDERR_FILENO));
  return out;
}

}  // namespace driver
