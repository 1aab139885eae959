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
// -1, a link followed) into `frame`, sorted by name, its descriptor kept in
// frame.fd.
Result<void> ListDirectory(int atFd, const char* name, const std::string& path, Frame& frame) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // O_NOFOLLOW below the root: a directory swapped for a link after it was
  // listed is not entered.
  UniqueFd fd(RetryInterrupted([&] {
    return atFd >= 0 ? ::openat(atFd, name, flags | O_NOFOLLOW) : ::open(path.c_str(), flags);
  }));
  if (fd.get() < 0) return std::unexpected(SystemError("open", path, errno));
  // getdents64 rather than readdir: no fstat and fcntl per directory
  // (fdopendir's), which a checkout of small directories pays for
  // (bench/README.md).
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
  UniqueFd fd(RetryInterrupted(
      [&] { return ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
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

// The type of `child` of the directory `dirFd`: the listing's, or the
// entry's own where the listing does not say.
Result<EntryType> TypeOfChild(int dirFd, const Child& child, const std::string& path) {
  switch (child.type) {
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_REG:
      return EntryType::kRegular;
    case DT_LNK:
      return EntryType::kLink;
    case DT_UNKNOWN:
      break;
    default:
      return EntryType::kOther;
  }
  struct stat st;
  if (::fstatat(dirFd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(SystemError("lstat", path, errno));
  }
  return TypeOf(st.st_mode);
}

// What comes before the names of the root's children: they are joined
// lexically, so "." gives bare names and "/" no doubled separator; below
// that a plain append is the same thing.
std::string ChildPrefix(const std::string& root) {
  std::string path = CleanPath(root);
  if (path == ".") {
    path.clear();
  } else if (path.back() != '/') {
    path.push_back('/');
  }
  return path;
}

// The walk below a root directory: a stack of listed directories, the
// deepest on top, and one path buffer that every entry's path is built in.
class Walker {
 public:
  Walker(const std::string& root, const WalkVisitor& visit)
      : root_(root), visit_(visit), path_(ChildPrefix(root)) {}

  Result<void> Run() {
    stack_.emplace_back();
    TRY(ListDirectory(-1, nullptr, root_, stack_.back()));
    stack_.back().prefixLen = path_.size();
    while (!stack_.empty()) {
      const Frame& top = stack_.back();
      TRY(top.next == top.children.size() ? Leave() : VisitNext());
    }
    return {};
  }

 private:
  // Visits the next entry of the top directory, and enters it when it is
  // a directory.
  Result<void> VisitNext() {
    Frame& top = stack_.back();
    const Child& child = top.children[top.next++];
    const int dirFd = top.fd.get();
    path_.resize(top.prefixLen);
    path_.append(child.name);
    const std::string_view name = std::string_view(path_).substr(top.prefixLen);
    const EntryType type = TRY(TypeOfChild(dirFd, child, path_));
    TRY(visit_(WalkEntry{path_, name, type, dirFd}));
    if (type != EntryType::kDirectory) return {};
    return Enter(dirFd, child.name.c_str());
  }

  // Lists the directory `name` of `dirFd` (at path_) onto the stack, the
  // bound kept: the shallowest open descriptor goes before another opens.
  Result<void> Enter(int dirFd, const char* name) {
    if (stack_.size() - firstOpen_ == kOpenLevels) {
      TRY(Release(stack_[firstOpen_], PathOf(firstOpen_)));
      ++firstOpen_;
    }
    // Listed into a frame of its own before it goes on the stack, which may
    // move the frame and the child `name` belongs to.
    Frame frame;
    TRY(ListDirectory(dirFd, name, path_, frame));
    path_.push_back('/');
    frame.prefixLen = path_.size();
    stack_.push_back(std::move(frame));
    return {};
  }

  // Leaves the top directory, coming back to its parent by ".." when the
  // bound had closed the parent's descriptor.
  Result<void> Leave() {
    if (firstOpen_ == stack_.size() - 1 && firstOpen_ > 0) {
      --firstOpen_;
      TRY(Reopen(stack_[firstOpen_], stack_.back().fd.get(), PathOf(firstOpen_)));
    }
    stack_.pop_back();
    return {};
  }

  // The directory at `i` as messages name it.
  std::string PathOf(size_t i) const {
    return i == 0 ? root_ : path_.substr(0, stack_[i].prefixLen - 1);
  }

  const std::string& root_;
  const WalkVisitor& visit_;
  std::string path_;
  std::vector<Frame> stack_;
  // The frames from here to the top hold open descriptors; every directory
  // and entry is opened relative to its parent's, at any depth, so that no
  // path is resolved again (a directory swapped for a link on the way is
  // never followed) and none is too long to be used.
  size_t firstOpen_ = 0;
};

Result<void> Walk(const std::string& root, const WalkVisitor& visit) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) {
    return std::unexpected(SystemError("lstat", root, errno));
  }
  // A root that is a link is followed, as find -H and git do: a checkout is
  // often a link to where it is kept. What following it meets (a loop,
  // nothing) is what opening it would meet.
  if (S_ISLNK(st.st_mode) && ::stat(root.c_str(), &st) != 0) {
    return std::unexpected(SystemError("open", root, errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(SystemError("open", root, ENOTDIR));
  TRY(visit(WalkEntry{root, BaseName(root), EntryType::kDirectory}));
  return Walker(root, visit).Run();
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
