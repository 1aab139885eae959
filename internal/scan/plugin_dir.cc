#include "internal/scan/plugin_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "internal/util/file.h"
#include "internal/util/path.h"

namespace scan {

namespace {

util::Result<PluginListing> List(const std::string& dir) {
  constexpr std::string_view kSuffix = ".star";
  // Cleaned like the plugin file paths, so both name the same directory.
  const std::string path = util::CleanPath(dir);
  PluginListing listing;
  // An interrupted open has read nothing, so it is tried again.
  const util::UniqueFd fd(util::RetryInterrupted(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  const int openErr = errno;
  if (fd.get() < 0) {
    if (openErr != ENOENT) return std::unexpected(util::SystemError("open", path, openErr));
    listing.exact = true;  // nothing there to find in another case either
    return listing;
  }
  // getdents64, as the walk reads directories: one way of listing, whose
  // failures tests/support/fs_faults.c can play.
  alignas(dirent64) char buf[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    // Not even EINTR is tried again: whether an interrupted read moved past
    // entries is the file system's affair, and a listing that may lack one
    // would take plugins for missing ones.
    if (n < 0) return std::unexpected(util::SystemError("open", path, errno));
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buf + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (!name.ends_with(kSuffix)) continue;
      listing.names.insert(std::string(name.substr(0, name.size() - kSuffix.size())));
    }
  }
  listing.exact = NamesAreExact(fd.get());
  return listing;
}

}  // namespace

util::Result<PluginListing> ListPluginDir(const std::string& dir) {
  // What the listing holds is gone by the time the error is made.
  try {
    return List(dir);
  } catch (const std::bad_alloc&) {
    return util::Fail(std::strerror(ENOMEM));
  }
}

bool NamesAreExact(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (fs.f_type) {
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return true;
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC: {
      // Case folding is an attribute of each directory. A tmpfs too old to
      // tell its attributes is too old to fold.
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return fs.f_type == TMPFS_MAGIC && errno == ENOTTY;
      }
      return (flags & FS_CASEFOLD_FL) == 0;
    }
    default:
      return false;
  }
}

PluginSet::PluginSet(std::initializer_list<std::string> names) {
  for (const std::string& name : names) insert(name);
}

size_t PluginSet::BitOf(std::string_view name) {
  return std::hash<std::string_view>()(name) % (64 * std::tuple_size_v<decltype(filter_)>);
}

void PluginSet::insert(std::string name) {
  const size_t bit = BitOf(name);
  filter_[bit / 64] |= uint64_t{1} << (bit % 64);
  names_.insert(std::move(name));
}

bool PluginSet::contains(std::string_view name) const {
  const size_t bit = BitOf(name);
  return ((filter_[bit / 64] >> (bit % 64)) & 1) != 0 && names_.contains(name);
}

bool LookUpPlugin(const std::string& pluginsDir, PluginListing& listing,
                  const std::string& package) {
  if (listing.names.contains(package)) return true;
  // A plugin stands directly in the directory, so a name with a separator
  // has none.
  if (listing.exact || package.find('/') != std::string::npos) return false;
  struct stat st;
  const std::string path = util::JoinPath({pluginsDir, package + ".star"});
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  listing.names.insert(package);
  return true;
}

}  // namespace scan
