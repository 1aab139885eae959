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

// One directory being walked. Its listing is complete and its descriptor
// closed, so deep trees cost memory for names only, not descriptors.
struct Frame {
  size_t prefixLen;  // length of "DIR/" in the shared path buffer
  std::vector<Child> children;
  size_t next = 0;
};

util::Result<std::vector<Child>> listDirectory(const std::string& path) {
  // O_NOFOLLOW: a directory swapped for a link after it was listed is not entered.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
      const char* name = ent->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      children.push_back(Child{name, ent->d_type});
    }
  }
  ::close(fd);
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.name < b.name; });
  return children;
}

}  // namespace

util::Result<void> WalkTree(const std::string& root, const WalkVisitor& visit) {
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) {
    return std::unexpected(util::SystemError("lstat", root, errno));
  }
  const std::string rootName = util::BaseName(root);
  const bool rootIsDir = S_ISDIR(st.st_mode);
  TRY(visit(WalkEntry{root, rootName, rootIsDir}));
  if (!rootIsDir) return {};

  std::vector<Child> rootChildren = TRY(listDirectory(root));
  // Children of the root are joined lexically, so "." gives bare names and
  // "/" no doubled separator; below that a plain append is the same thing.
  std::string path = util::CleanPath(root);
  if (path == ".") {
    path.clear();
  } else if (path.back() != '/') {
    path.push_back('/');
  }
  std::vector<Frame> stack;
  stack.push_back(Frame{path.size(), std::move(rootChildren)});

  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const Child& child = top.children[top.next++];
    path.resize(top.prefixLen);
    path.append(child.name);
    const std::string_view name = std::string_view(path).substr(top.prefixLen);

    bool isDir = child.type == DT_DIR;
    if (child.type == DT_UNKNOWN) {
      if (::lstat(path.c_str(), &st) != 0) {
        return std::unexpected(util::SystemError("lstat", path, errno));
      }
      isDir = S_ISDIR(st.st_mode);
    }
    TRY(visit(WalkEntry{path, name, isDir}));
    if (!isDir) continue;

    std::vector<Child> children = TRY(listDirectory(path));
    path.push_back('/');
    stack.push_back(Frame{path.size(), std::move(children)});  // `top` is dead from here
  }
  return {};
}

}  // namespace generator
