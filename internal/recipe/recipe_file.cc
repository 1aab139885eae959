#include "internal/recipe/recipe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "internal/util/file.h"

namespace recipe {

namespace {

// O_NONBLOCK and O_NOCTTY: should a FIFO or a terminal take a regular
// file's place after its type was seen, opening it neither waits for a
// writer nor makes it the controlling terminal. O_NOFOLLOW: nor is a link
// that took its place followed.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

bool Inside(std::string_view target, std::string_view dir) {
  if (dir.empty() || !target.starts_with(dir)) return false;
  return target.size() == dir.size() || dir.back() == '/' || target[dir.size()] == '/';
}

// The link's target with every link resolved, when it lies inside the
// checkout (if there is one).
util::Result<std::string> ResolveLink(const RecipeFile& file) {
  std::string target = TRY(util::RealPath("open", file.path));
  if (file.checkout != nullptr && !Inside(target, *file.checkout)) {
    return std::unexpected(util::PathError("open", file.path, "link leads outside the checkout"));
  }
  return target;
}

// The text of the entry `st` describes, opened as `at` inside `atFd` with
// `flags`: only a regular file is opened.
util::Result<std::string> ReadIfRegular(const RecipeFile& file, const struct stat& st, int atFd,
                                        const char* at, int flags) {
  if (S_ISDIR(st.st_mode)) return std::unexpected(util::SystemError("read", file.path, EISDIR));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(util::PathError("open", file.path, "not a regular file"));
  const util::UniqueFd fd(util::RetryInterrupted([&] { return ::openat(atFd, at, flags); }));
  if (fd.get() < 0) return std::unexpected(util::SystemError("open", file.path, errno));
  return util::ReadToEnd(fd.get(), file.path, static_cast<size_t>(st.st_size), true);
}

// Without /proc: the link resolved by its path, and its target opened by
// the path that gave.
util::Result<std::string> ReadLinkByPath(const RecipeFile& file) {
  const std::string target = TRY(ResolveLink(file));
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    return std::unexpected(util::SystemError("open", file.path, errno));
  }
  return ReadIfRegular(file, st, AT_FDCWD, target.c_str(), kOpenFlags);
}

// A recipe that is a link. The kernel follows it from the directory's
// descriptor, so no path of the checkout is resolved again; the file it
// leads to is placed by the path /proc gives for it, and read through the
// same descriptor, so the file checked is the file read. An O_PATH
// descriptor does not open the file itself: a FIFO or device behind the
// link is never opened.
util::Result<std::string> ReadLink(const RecipeFile& file, int atFd, const char* at) {
  const util::UniqueFd target(
      util::RetryInterrupted([&] { return ::openat(atFd, at, O_PATH | O_CLOEXEC); }));
  if (target.get() < 0) return std::unexpected(util::SystemError("open", file.path, errno));
  const std::string self = "/proc/self/fd/" + std::to_string(target.get());
  char where[PATH_MAX];
  const ssize_t n = ::readlink(self.c_str(), where, sizeof where);
  if (n < 0 && errno == ENOENT) return ReadLinkByPath(file);
  if (n < 0 || static_cast<size_t>(n) == sizeof where) {
    return std::unexpected(util::SystemError("open", file.path, n < 0 ? errno : ENAMETOOLONG));
  }
  if (file.checkout != nullptr &&
      !Inside(std::string_view(where, static_cast<size_t>(n)), *file.checkout)) {
    return std::unexpected(util::PathError("open", file.path, "link leads outside the checkout"));
  }
  struct stat st;
  if (::fstat(target.get(), &st) != 0) {
    return std::unexpected(util::SystemError("open", file.path, errno));
  }
  // The /proc entry is a link by design: it must be followed.
  return ReadIfRegular(file, st, AT_FDCWD, self.c_str(), kOpenFlags & ~O_NOFOLLOW);
}

}  // namespace

util::Result<std::string> ReadRecipeText(const RecipeFile& file, std::string buffer) {
  const int atFd = file.dirFd >= 0 ? file.dirFd : AT_FDCWD;
  const char* at = file.dirFd >= 0 ? file.name : file.path.c_str();
  // The listing's word saves a stat per recipe (bench/README.md);
  // without the size a stat gives, the text is read until a read returns 0,
  // into a buffer the size of a large recipe that grows.
  if (file.regular) {
    const util::UniqueFd fd(util::RetryInterrupted([&] { return ::openat(atFd, at, kOpenFlags); }));
    if (fd.get() < 0) return std::unexpected(util::SystemError("open", file.path, errno));
    return util::ReadToEnd(fd.get(), file.path, 16 * 1024, false, SIZE_MAX, std::move(buffer));
  }
  // Anything else has its type looked at before it is opened, if it is.
  struct stat st;
  if (::fstatat(atFd, at, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(util::SystemError("open", file.path, errno));
  }
  if (S_ISLNK(st.st_mode)) return ReadLink(file, atFd, at);
  return ReadIfRegular(file, st, atFd, at, kOpenFlags);
}

bool OutOfResources(const util::Error& error) {
  return error.errnum == EMFILE || error.errnum == ENFILE || error.errnum == ENOMEM;
}

}  // namespace recipe
