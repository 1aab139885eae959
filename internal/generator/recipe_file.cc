#include "internal/generator/recipe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "internal/util/file.h"

namespace generator {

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
util::Result<std::string> resolveLink(const RecipeFile& file) {
  std::string target = TRY(util::RealPath("open", file.path));
  if (file.checkout != nullptr && !Inside(target, *file.checkout)) {
    return std::unexpected(util::PathError("open", file.path, "link leads outside the checkout"));
  }
  return target;
}

}  // namespace

util::Result<std::string> readRecipeText(const RecipeFile& file) {
  const int atFd = file.dirFd >= 0 ? file.dirFd : AT_FDCWD;
  const char* at = file.dirFd >= 0 ? file.name : file.path.c_str();
  // The listing's word saves a stat per recipe (with the read that ends a
  // regular file, a tenth of the run); the buffer then starts at the size of
  // a large recipe and grows.
  if (file.regular) {
    const util::UniqueFd fd(::openat(atFd, at, kOpenFlags));
    if (fd.get() < 0) return std::unexpected(util::SystemError("open", file.path, errno));
    return util::ReadToEnd(fd.get(), file.path, 16 * 1024, true);
  }
  // Anything else has its type looked at before it is opened, if it is.
  struct stat st;
  if (::fstatat(atFd, at, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(util::SystemError("open", file.path, errno));
  }
  std::string target;
  if (S_ISLNK(st.st_mode)) {
    target = TRY(resolveLink(file));
    if (::stat(target.c_str(), &st) != 0) {
      return std::unexpected(util::SystemError("open", file.path, errno));
    }
  }
  if (S_ISDIR(st.st_mode)) return std::unexpected(util::SystemError("read", file.path, EISDIR));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(util::PathError("open", file.path, "not a regular file"));
  const util::UniqueFd fd(target.empty() ? ::openat(atFd, at, kOpenFlags)
                                         : ::open(target.c_str(), kOpenFlags));
  if (fd.get() < 0) return std::unexpected(util::SystemError("open", file.path, errno));
  return util::ReadToEnd(fd.get(), file.path, static_cast<size_t>(st.st_size), true);
}

bool outOfResources(const util::Error& error) {
  return error.errnum == EMFILE || error.errnum == ENFILE || error.errnum == ENOMEM;
}

}  // namespace generator
