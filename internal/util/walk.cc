#include "internal/util/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "internal/util/file.h"
#include "internal/util/path.h"

namespace util {

namespace {

struct Child {
  std::string name;
  unsigned char type;  // d_type from the listing
};

// One directory being walked, its listing complete.
struct Frame {
  size_t prefixLen = 0;  // length of "DIR/" in the shared path buffer
  std::vector<Child> children;
  size_t next = 0;
  // Open while the frame is among the kOpenLevels deepest, for opening its
  // entries relative to it. Above those it is closed, and its device and
  // inode tell whether the ".." of its child is still this directory when
  // the walk comes back.
  UniqueFd fd;
  dev_t dev = 0;
  ino_t ino = 0;
};

EntryType TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISREG(mode)) return EntryType::kRegular;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kOther;
}

bool IsDotOrDotDot(const char* n) {
  return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// Lists the directory `name` inside `atFd` (the root `path` when atFd is
// -1) into `frame`, sorted by name, its descriptor kept in frame.fd.
Result<void> ListDirectory(int atFd, const char* name, const std::string& path, Frame& frame) {
  // O_NOFOLLOW: a directory swapped for a link after it was listed is not entered.
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd fd(atFd >= 0 ? ::openat(atFd, name, flags) : ::open(path.c_str(), flags));
  if (fd.get() < 0) return std::unexpected(SystemError("open", path, errno));
  // getdents64 rather than readdir: no fstat and fcntl per directory
  // (fdopendir's), a sixth of the run on a checkout of small directories.
  alignas(dirent64) char buf[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // "open PATH: cause" is the one form of "this directory cannot be
      // listed", whether the open or the reading of its entries failed.
      return std::unexpected(SystemError("open", path, errno));
    }
    for (ssize_t at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const dirent64*>(buf + at);
      at += ent->d_reclen;
      if (!IsDotOrDotDot(ent->d_name)) frame.children.push_back(Child{ent->d_name, ent->d_type});
    }
  }
  frame.fd = std::move(fd);
  std::sort(frame.children.begin(), frame.children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  return {};
}

// Closes the descriptor of `frame` (named `path`) for the bound, noting
// which directory it was.
Result<void> Release(Frame& frame, const std::string& path) {
  struct stat st;
  if (::fstat(frame.fd.get(), &st) != 0) {
    return std::unexpected(SystemError("stat", path, errno));
  }
  frame.dev = st.st_dev;
  frame.ino = st.st_ino;
  frame.fd = UniqueFd();
  return {};
}

// Opens `frame` (named `path`) again as the ".." of its child `childFd`,
// which must be the directory it was.
Result<void> Reopen(Frame& frame, int childFd, const std::string& path) {
  UniqueFd fd(::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    return std::unexpected(SystemError("open", path, errno));
  }
  if (st.st_dev != frame.dev || st.st_ino != frame.ino) {
    return std::unexpected(PathError("open", path, "directory moved during the walk"));
  }
  frame.fd = std::move(fd);
  return {};
}

Result<void> Walk(const std::string& root, const WalkVisitor& visit) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) {
    return std::unexpected(SystemError("lstat", root, errno));
  }
  TRY(visit(WalkEntry{root, BaseName(root), TypeOf(st.st_mode)}));
  if (!S_ISDIR(st.st_mode)) return {};

  std::vector<Frame> stack;
  stack.emplace_back();
  TRY(ListDirectory(-1, nullptr, root, stack.back()));
  // Children of the root are joined lexically, so "." gives bare names and
  // "/" no doubled separator; below that a plain append is the same thing.
  std::string path = CleanPath(root);
  if (path == ".") {
    path.clear();
  } else if (path.back() != '/') {
    path.push_back('/');
  }
  stack.back().prefixLen = path.size();
  // The frames from here to the top hold open descriptors; every directory
  // and entry is opened relative to its parent's, at any depth, so that no
  // path is resolved again (a directory swapped for a link on the way is
  // never followed) and none is too long to be used.
  size_t firstOpen = 0;
  // The frame at `i` as messages name it.
  const auto pathOf = [&](size_t i) {
    return i == 0 ? root : path.substr(0, stack[i].prefixLen - 1);
  };

  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      if (firstOpen == stack.size() - 1 && firstOpen > 0) {
        --firstOpen;
        TRY(Reopen(stack[firstOpen], top.fd.get(), pathOf(firstOpen)));
      }
      stack.pop_back();
      continue;
    }
    const Child& child = top.children[top.next++];
    const int dirFd = top.fd.get();
    path.resize(top.prefixLen);
    path.append(child.name);
    const std::string_view name = std::string_view(path).substr(top.prefixLen);

    EntryType type = child.type == DT_DIR   ? EntryType::kDirectory
                     : child.type == DT_REG ? EntryType::kRegular
                     : child.type == DT_LNK ? EntryType::kLink
                                            : EntryType::kOther;
    if (child.type == DT_UNKNOWN) {
      if (::fstatat(dirFd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(SystemError("lstat", path, errno));
      }
      type = TypeOf(st.st_mode);
    }
    TRY(visit(WalkEntry{path, name, type, dirFd}));
    if (type != EntryType::kDirectory) continue;

    // The bound: the shallowest open descriptor goes before another opens.
    if (stack.size() - firstOpen == kOpenLevels) {
      TRY(Release(stack[firstOpen], pathOf(firstOpen)));
      ++firstOpen;
    }
    // Listed into a frame of its own before it goes on the stack, which may
    // move `top` and the child it holds.
    Frame frame;
    TRY(ListDirectory(dirFd, child.name.c_str(), path, frame));
    path.push_back('/');
    frame.prefixLen = path.size();
    stack.push_back(std::move(frame));
  }
  return {};
}

}  // namespace

Result<void> WalkTree(const std::string& root, const WalkVisitor& visit) {
  // What the walk holds is gone by the time the error is made.
  try {
    return Walk(root, visit);
  } catch (const std::bad_alloc&) {
    return Fail(std::strerror(ENOMEM));
  }
}

}  // namespace util
