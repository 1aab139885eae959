#include "internal/generator/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "internal/util/path.h"

namespace generator {

namespace {

// An entry of a listing; its name lives in the listing's name buffer.
struct Child {
  // The name's first eight bytes as a big-endian number, zero-padded: names
  // hold no NUL, so comparing keys orders names by those bytes, and only
  // equal keys need the names themselves. A checkout's top directory has
  // tens of thousands of entries to sort.
  uint64_t key;
  uint32_t offset;  // of the NUL-terminated name in Listing::names
  uint32_t size;
  unsigned char type;  // d_type from the listing
};

uint64_t SortKey(const char* name, size_t size) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = (key << 8) | (i < size ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return key;
}

// Directories this far down keep their descriptor while their entries are
// visited, so entries are opened relative to it instead of by a path the
// kernel resolves again from the top. Deeper ones are listed and closed at
// once: a tree of any depth costs at most this many descriptors.
constexpr size_t kOpenLevels = 64;

// A directory's entries in byte order of their names. The names share one
// buffer: a checkout has a hundred thousand directories, most with a few
// entries, and a string per entry would be most of the walk's allocations.
struct Listing {
  std::string names;
  std::vector<Child> children;

  std::string_view name(const Child& c) const { return {names.data() + c.offset, c.size}; }
  const char* cName(const Child& c) const { return names.data() + c.offset; }
};

// One directory being walked, its listing complete.
struct Frame {
  size_t prefixLen;  // length of "DIR/" in the shared path buffer
  Listing listing;
  int fd = -1;  // kept open for the first kOpenLevels levels
  size_t next = 0;
};

bool IsDotOrDotDot(const char* n) {
  return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// Lists the directory `name` inside `atFd` (or `path` when atFd is -1) into
// `out`. Its descriptor is stored in `fd` when `keep` is set, else closed.
util::Result<void> listDirectory(int atFd, const char* name, const std::string& path, bool keep,
                                 Listing& out, int& fd) {
  // O_NOFOLLOW: a directory swapped for a link after it was listed is not entered.
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  fd = atFd >= 0 ? ::openat(atFd, name, flags) : ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(util::SystemError("open", path, errno));
  // getdents64 straight into a buffer: no DIR allocation and no fcntl per
  // directory, which counts on trees of tens of thousands of packages.
  alignas(dirent64) char buf[32 * 1024];
  for (;;) {
    ssize_t n = ::getdents64(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fd = -1;
      return std::unexpected(util::SystemError("open", path, err));
    }
    if (n == 0) break;
    // Counted first, so a small directory costs one allocation per list.
    size_t count = 0;
    size_t bytes = 0;
    for (ssize_t at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const dirent64*>(buf + at);
      at += ent->d_reclen;
      if (IsDotOrDotDot(ent->d_name)) continue;
      ++count;
      bytes += std::strlen(ent->d_name) + 1;
    }
    out.children.reserve(out.children.size() + count);
    out.names.reserve(out.names.size() + bytes);
    for (ssize_t at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const dirent64*>(buf + at);
      at += ent->d_reclen;
      if (IsDotOrDotDot(ent->d_name)) continue;
      const size_t size = std::strlen(ent->d_name);
      out.children.push_back(Child{SortKey(ent->d_name, size),
                                   static_cast<uint32_t>(out.names.size()),
                                   static_cast<uint32_t>(size), ent->d_type});
      out.names.append(ent->d_name, size + 1);
    }
  }
  if (!keep) {
    ::close(fd);
    fd = -1;
  }
  std::sort(out.children.begin(), out.children.end(), [&out](const Child& a, const Child& b) {
    if (a.key != b.key) return a.key < b.key;
    return out.name(a) < out.name(b);
  });
  // The names of a large listing are laid out again in the order they will
  // be visited: read in hash order, a directory of tens of thousands of
  // entries costs a cache miss per name.
  if (out.children.size() > 256) {
    std::string sorted;
    sorted.reserve(out.names.size());
    for (Child& c : out.children) {
      const uint32_t offset = static_cast<uint32_t>(sorted.size());
      sorted.append(out.cName(c), c.size + 1);
      c.offset = offset;
    }
    out.names = std::move(sorted);
  }
  return {};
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
  stack.emplace_back();
  TRY(listDirectory(-1, nullptr, root, true, stack.back().listing, stack.back().fd));
  // Children of the root are joined lexically, so "." gives bare names and
  // "/" no doubled separator; below that a plain append is the same thing.
  std::string path = util::CleanPath(root);
  if (path == ".") {
    path.clear();
  } else if (path.back() != '/') {
    path.push_back('/');
  }
  stack.back().prefixLen = path.size();

  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.listing.children.size()) {
      if (top.fd >= 0) ::close(top.fd);
      stack.pop_back();
      continue;
    }
    const Child child = top.listing.children[top.next++];
    const char* childName = top.listing.cName(child);
    const int dirFd = top.fd;
    path.resize(top.prefixLen);
    path.append(childName, child.size);
    const std::string_view name = std::string_view(path).substr(top.prefixLen);

    bool isDir = child.type == DT_DIR;
    bool isRegular = child.type == DT_REG;
    if (child.type == DT_UNKNOWN) {
      const int rc = dirFd >= 0 ? ::fstatat(dirFd, childName, &st, AT_SYMLINK_NOFOLLOW)
                                : ::lstat(path.c_str(), &st);
      if (rc != 0) return std::unexpected(util::SystemError("lstat", path, errno));
      isDir = S_ISDIR(st.st_mode);
      isRegular = S_ISREG(st.st_mode);
    }
    TRY(visit(WalkEntry{path, name, isDir, isRegular, dirFd}));
    if (!isDir) continue;

    const bool keep = stack.size() < kOpenLevels;
    // Listed into a frame of its own before it goes on the stack, which may
    // move `top` and the name it holds.
    Frame frame;
    TRY(listDirectory(dirFd, childName, path, keep, frame.listing, frame.fd));
    path.push_back('/');
    frame.prefixLen = path.size();
    stack.push_back(std::move(frame));
    // `top` and `childName` are dead from here
  }
  return {};
}

}  // namespace generator
