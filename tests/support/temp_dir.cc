/*
 * Makes a uniquely named scratch directory, fills and inspects it through paths joined to its
 * root, and deletes the whole tree on destruction. Setup errors throw, while removal ignores
 * failures and leaves behind what it cannot delete. Removal walks the tree with an explicit stack
 * of levels and one descriptor for the current directory, so neither recursion depth nor path
 * length limits it.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/analyze-repo-test-XXXXXX";
  // mkdtemp replaces the X's inside templ itself, so path_ may be taken from it only after this
  // call.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

namespace {

// O_NOFOLLOW makes opening a symlink fail, so the walk does not descend through one out of the
// tree.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes the entries of the open directory `fd` that are not directories;
// the names of those that are.
std::vector<std::string> RemoveFilesAndListDirectories(int fd) {
  std::vector<std::string> dirs;
  // closedir also closes the descriptor it was given; listing through a duplicate keeps `fd` open
  // for the caller.
  const int listed = ::dup(fd);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    if (listed >= 0) ::close(listed);
    return dirs;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems give no entry type. The lookup does not follow links, so a symlink to a
    // directory counts as a file and is unlinked.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) {
      dirs.push_back(name);
    } else {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
  ::closedir(dir);
  return dirs;
}

// Removes `top` and everything below it, restoring the permissions a test
// took away from directories. It goes down and up by descriptors, one open
// at a time, so that trees deeper than a path may be long go too.
void RemoveTree(const std::string& top) {
  struct Level {
    std::string name;               // in the level above
    std::vector<std::string> dirs;  // still to remove
  };
  ::chmod(top.c_str(), 0755);
  int fd = ::open(top.c_str(), kDirFlags);
  if (fd < 0) return;
  std::vector<Level> levels = {{"", RemoveFilesAndListDirectories(fd)}};
  for (;;) {
    Level& level = levels.back();
    if (!level.dirs.empty()) {
      std::string name = std::move(level.dirs.back());
      level.dirs.pop_back();
      ::fchmodat(fd, name.c_str(), 0755, 0);
      const int child = ::openat(fd, name.c_str(), kDirFlags);
      // The name has already been popped, so a directory that cannot be opened is skipped rather
      // than retried forever.
      if (child < 0) continue;
      ::close(fd);
      fd = child;
      levels.push_back({std::move(name), RemoveFilesAndListDirectories(fd)});
      continue;
    }
    if (levels.size() == 1) break;
    // A directory is removed from its parent: with top/a/b, the emptied b opens "..", which is a,
    // and then removes "b" there. `level` refers into the stack, so its name must be used before
    // the pop.
    const int parent = ::openat(fd, "..", kDirFlags);
    ::close(fd);
    fd = parent;
    if (fd < 0) return;
    ::unlinkat(fd, level.name.c_str(), AT_REMOVEDIR);
    levels.pop_back();
  }
  ::close(fd);
  ::rmdir(top.c_str());
}

}  // namespace

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::operator/(std::string_view rel) const {
  return path_ + "/" + std::string(rel);
}

void TempDir::Write(std::string_view rel, std::string_view content) const {
  fs::path p = *this / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempDir::Mkdir(std::string_view rel) const { fs::create_directories(*this / rel); }

void TempDir::Symlink(std::string_view target, std::string_view rel) const {
  fs::path p = *this / rel;
  fs::create_directories(p.parent_path());
  fs::create_symlink(std::string(target), p);
}

std::string TempDir::Read(std::string_view rel) const { return ReadFileOrEmpty(*this / rel); }

bool TempDir::Exists(std::string_view rel) const {
  struct stat st;
  // lstat looks at the link itself, so a dangling symlink exists.
  return ::lstat((*this / rel).c_str(), &st) == 0;
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename());
  }
  // Directory iteration has no specified order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
