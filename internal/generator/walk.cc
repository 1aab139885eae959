#include "internal/generator/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "internal/util/path.h"

namespace generator {

namespace {

struct Child {
  std::string name;
  unsigned char type;  // d_type from the listing
};

// Directories this far down keep their descriptor while their entries are
// visited, so entries are opened relative to it instead of by a path the
// kernel resolves again from the top. Deeper ones are listed and closed at
// once: a tree of any depth costs at most this many descriptors.
constexpr size_t kOpenLevels = 64;

// One directory being walked, its listing complete.
struct Frame {
  size_t prefixLen;  // length of "DIR/" in the shared path buffer
  std::vector<Child> children;
  int fd = -1;  // kept open for the first kOpenLevels levels
  size_t next = 0;
};

struct Listing {
  std::vector<Child> children;
  int fd;
};

// Lists the directory `name` inside `atFd` (or `path` when atFd is -1).
// The descriptor is returned open when `keep` is set, else closed.
util::Result<Listing> listDirectory(int atFd, const char* name, const std::string& path,
                                    bool keep) {
  // O_NOFOLLOW: a directory swapped for a link after it was listed is not entered.
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = atFd >= 0 ? ::openat(atFd, name, flags) : ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(util::SystemError("open", path, errno));
  // getdents64 straight into a buffer: no DIR allocation and no fcntl per
  // directory, which counts on trees of tens of thousands of packages.
  alignas(dirent64) char buf[32 * 1024];
  std::vector<Child> children;
  for (;;) {
    ssize_t n = ::getdents64(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(util::SystemError("open", path, err));
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const dirent64*>(buf + at);
      at += ent->d_reclen;
      const char* entName = ent->d_name;
      if (entName[0] == '.' && (entName[1] == '\0' || (entName[1] == '.' && entName[2] == '\0'))) {
        continue;
      }
      children.push_back(Child{entName, ent->d_type});
    }
  }
  if (!keep) {
    ::close(fd);
    fd = -1;
  }
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  return Listing{std::move(children), fd};
}

// Closes what the stack still holds, on every way out of the walk.
struct StackGuard {
  std::vector<Frame>& stack;
  ~StackGuard() {
    for (const Frame& f : stack) {
      if (f.fd >= 0) ::close(f.fd);
    }
  }
};

}  // namespace

util::Result<void> WalkTree(const std::string& root, const WalkVisitor& visit) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) {
    return std::unexpected(util::SystemError("lstat", root, errno));
  }
  const std::string rootName = util::BaseName(root);
  const bool rootIsDir = S_ISDIR(st.st_mode);
  TRY(visit(WalkEntry{root, rootName, rootIsDir, S_ISREG(st.st_mode)}));
  if (!rootIsDir) return {};

  std::vector<Frame> stack;
  StackGuard guard{stack};
  Listing rootListing = TRY(listDirectory(-1, nullptr, root, true));
  // Children of the root are joined lexically, so "." gives bare names and
  // "/" no doubled separator; below that a plain append is the same thing.
  std::string path = util::CleanPath(root);
  if (path == ".") {
    path.clear();
  } else if (path.back() != '/') {
    path.push_back('/');
  }
  stack.push_back(Frame{path.size(), std::move(rootListing.children), rootListing.fd});

  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      if (top.fd >= 0) ::close(top.fd);
      stack.pop_back();
      continue;
    }
    const Child& child = top.children[top.next++];
    const int dirFd = top.fd;
    path.resize(top.prefixLen);
    path.append(child.name);
    const std::string_view name = std::string_view(path).substr(top.prefixLen);

    bool isDir = child.type == DT_DIR;
    bool isRegular = child.type == DT_REG;
    if (child.type == DT_UNKNOWN) {
      const int rc = dirFd >= 0 ? ::fstatat(dirFd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                                : ::lstat(path.c_str(), &st);
      if (rc != 0) return std::unexpected(util::SystemError("lstat", path, errno));
      isDir = S_ISDIR(st.st_mode);
      isRegular = S_ISREG(st.st_mode);
    }
    TRY(visit(WalkEntry{path, name, isDir, isRegular, dirFd}));
    if (!isDir) continue;

    Listing listing =
        TRY(listDirectory(dirFd, child.name.c_str(), path, stack.size() < kOpenLevels));
    path.push_back('/');
    stack.push_back(Frame{path.size(), std::move(listing.children), listing.fd});
    // `top` and `child` are dead from here
  }
  return {};
}

}  // namespace generator
