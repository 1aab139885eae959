#include "internal/plugin/plugin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "internal/plugin/temporary_files.h"

namespace plugin {

namespace {

util::Error CreateError(std::string_view op, const std::string& path, int err) {
  return util::Wrap("failed to create plugin file", util::SystemError(op, path, err));
}

util::Error WriteError(std::string_view op, const std::string& path, int err) {
  return util::Wrap("failed to execute template", util::SystemError(op, path, err));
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

// Removes `path`; 0 or the errno.
int Unlink(const char* path) {
  return util::RetryInterrupted([&] { return ::unlink(path); }) == 0 ? 0 : errno;
}

// Moves `from` to `to` when nothing stands at `to`; 0 or the errno. Where
// `from` stays as a second name of the file, `left` is the unlink's errno.
int MoveToFreeName(const char* from, const char* to, int& left) {
  if (util::RetryInterrupted(
          [&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); }) == 0) {
    return 0;
  }
  if (!RefusesNoReplace(errno)) return errno;
  // A new link fails on a taken name as well (NFS, exfat's neighbours).
  if (util::RetryInterrupted([&] { return ::link(from, to); }) == 0) {
    left = Unlink(from);
    return 0;
  }
  if (!RefusesLinks(errno)) return errno;
  // Neither (exfat, some FUSE stores): only a writer racing this very call
  // could still lose its file.
  struct stat st;
  if (::lstat(to, &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return util::RetryInterrupted([&] { return ::rename(from, to); }) == 0 ? 0 : errno;
}

}  // namespace

PluginFiles::PluginFiles() : mode_(CreationMode()) {}

util::Result<WrittenPlugin> PluginFiles::Write(const std::string& path, std::string_view text) {
  WrittenPlugin plugin{path, TemporaryTemplate(path)};
  const int fd = unplaced_.Create(plugin.temporary, O_CLOEXEC, plugin.entry);
  if (fd < 0) return std::unexpected(CreateError("open", path, errno));
  util::UniqueFd file(fd);
  if (util::RetryInterrupted([&] { return ::fchmod(fd, mode_); }) != 0) {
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
    if (util::RetryInterrupted([&] { return ::syncfs(syncFd_.get()); }) != 0) syncErr_ = errno;
    return;
  }
  // Without a descriptor to sync through (none was left), every file system.
  if (written_) ::sync();
}

util::Result<std::optional<util::Error>> PluginFiles::Place(const WrittenPlugin& plugin) {
  if (syncErr_ != 0) {
    Discard(plugin);
    return std::unexpected(WriteError("sync", plugin.path, syncErr_));
  }
  int left = 0;
  if (const int err = MoveToFreeName(plugin.temporary.c_str(), plugin.path.c_str(), left);
      err != 0) {
    Discard(plugin);
    return std::unexpected(CreateError("rename", plugin.path, err));
  }
  unplaced_.Remove(plugin.entry);
  if (left != 0) return std::optional(util::SystemError("unlink", plugin.temporary, left));
  return std::nullopt;
}

void PluginFiles::Discard(const WrittenPlugin& plugin) {
  Unlink(plugin.temporary.c_str());
  unplaced_.Remove(plugin.entry);
}

}  // namespace plugin
