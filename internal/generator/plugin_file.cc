#include "internal/generator/plugin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "internal/util/path.h"

namespace generator {

namespace {

util::Error CreateError(std::string_view op, const std::string& path, int err) {
  return util::Wrap("failed to create plugin file", util::SystemError(op, path, err));
}

util::Error WriteError(std::string_view op, const std::string& path, int err) {
  return util::Wrap("failed to execute template", util::SystemError(op, path, err));
}

// ".<name>.XXXXXX": hidden, never ending in ".star" (no listing takes it for
// a plugin), and within a file name's limit even for the longest names.
std::string TemporaryTemplate(const std::string& path) {
  constexpr std::string_view kUnique = ".XXXXXX";
  const std::string base = util::BaseName(path);
  std::string name = ".";
  name.append(base, 0, NAME_MAX - 1 - kUnique.size()).append(kUnique);
  return util::JoinPath({util::DirName(path), name});
}

mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Closes `fd`; 0 or the errno. A file system that reports failed writes only
// now (NFS, FUSE, quotas) makes this the write's error. After EINTR the
// descriptor is gone on Linux, and the sync still reports what was lost.
int Close(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// The file systems that cannot move a file to a name only if it is free.
bool RefusesNoReplace(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }
bool RefusesLinks(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP; }

// Moves `from` to `to` when nothing stands at `to`; 0 or the errno.
int MoveToFreeName(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (!RefusesNoReplace(errno)) return errno;
  // A new link fails on a taken name as well (NFS, exfat's neighbours).
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  if (!RefusesLinks(errno)) return errno;
  // Neither (exfat, some FUSE stores): only a writer racing this very call
  // could still lose its file.
  struct stat st;
  if (::lstat(to, &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

PluginFiles::PluginFiles() : mode_(CreationMode()) {}

util::Result<WrittenPlugin> PluginFiles::Write(const std::string& path, std::string_view text) {
  WrittenPlugin plugin{path, TemporaryTemplate(path)};
  const int fd = ::mkostemp(plugin.temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(CreateError("open", path, errno));
  util::UniqueFd file(fd);
  if (::fchmod(fd, mode_) != 0) {
    const int err = errno;
    Discard(plugin);
    return std::unexpected(CreateError("open", path, err));
  }
  if (const int err = util::WriteAll(fd, text); err != 0) {
    Discard(plugin);
    return std::unexpected(WriteError("write", path, err));
  }
  written_ = true;
  if (syncFd_.get() < 0) syncFd_ = util::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (const int err = Close(file.Release()); err != 0) {
    Discard(plugin);
    return std::unexpected(WriteError("close", path, err));
  }
  return plugin;
}

void PluginFiles::Sync() {
  if (syncFd_.get() >= 0) {
    if (::syncfs(syncFd_.get()) != 0) syncErr_ = errno;
    return;
  }
  // Without a descriptor to sync through (none was left), every file system.
  if (written_) ::sync();
}

util::Result<void> PluginFiles::Place(const WrittenPlugin& plugin) {
  if (syncErr_ != 0) {
    Discard(plugin);
    return std::unexpected(WriteError("sync", plugin.path, syncErr_));
  }
  if (const int err = MoveToFreeName(plugin.temporary.c_str(), plugin.path.c_str()); err != 0) {
    Discard(plugin);
    return std::unexpected(CreateError("rename", plugin.path, err));
  }
  return {};
}

void PluginFiles::Discard(const WrittenPlugin& plugin) { ::unlink(plugin.temporary.c_str()); }

}  // namespace generator
