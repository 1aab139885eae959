#include "internal/util/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace util {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> ReadToEnd(int fd, const std::string& path, size_t expected, bool sized,
                              size_t limit, std::string buffer) {
  const size_t most = limit == SIZE_MAX ? limit : limit + 1;
  try {
    std::string data = std::move(buffer);
    data.clear();
    size_t used = 0;
    // The buffer's size; it grows only once it is full, so the read that
    // finds the end asks for what is left of it.
    size_t held = std::min(expected, limit) + 1;
    for (;;) {
      if (used == held) held = used + std::max(used, size_t{65536});
      held = std::min(held, most);
      const size_t room = held - used;
      ssize_t n = 0;
      data.resize_and_overwrite(held, [&](char* p, size_t) {
        n = ::read(fd, p + used, room);
        return used + static_cast<size_t>(std::max(n, ssize_t{0}));
      });
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(SystemError("read", path, errno));
      used += static_cast<size_t>(n);
      if (n == 0 || used == most) return data;
      // A file as long as fstat said, whose read stopped short of the room
      // it had, has ended: the read that would return 0 is saved.
      if (sized && used == expected && static_cast<size_t>(n) < room) return data;
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(ReadOutOfMemory(path));
  }
}

Result<std::string> ReadAll(int fd, const std::string& path, size_t limit) {
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return ReadToEnd(fd, path, regular ? static_cast<size_t>(st.st_size) : 65536, regular, limit);
}

Error ReadOutOfMemory(std::string_view path) {
  return PathError("read", path, std::strerror(ENOMEM));
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // no progress would loop for ever
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Result<std::string> RealPath(std::string_view op, const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, so it has to be released with
  // free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return std::unexpected(SystemError(op, path, errno));
  return std::string(resolved.get());
}

}  // namespace util
