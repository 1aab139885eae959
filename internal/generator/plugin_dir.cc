#include "internal/generator/plugin_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "internal/util/path.h"

namespace generator {

PluginListing ListPluginDir(const std::string& dir) {
  constexpr std::string_view kSuffix = ".star";
  PluginListing listing;
  // Cleaned like the plugin file paths, so both name the same directory.
  const std::string path = util::CleanPath(dir);
  // Closed on every path, an allocation failure of the loop too.
  const std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(path.c_str()), &::closedir);
  DIR* d = open.get();
  if (d == nullptr) return listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (!name.ends_with(kSuffix)) continue;
    std::string package(name.substr(0, name.size() - kSuffix.size()));
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) listing.unresolved.insert(package);
    listing.names.insert(std::move(package));
  }
  const bool listed = errno == 0;
  listing.exact = listed && NamesAreExact(::dirfd(d));
  if (!listed) return PluginListing{};
  listing.complete = ::access(path.c_str(), X_OK) == 0;
  return listing;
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

bool HasPluginFile(const std::string& pluginsDir, const PluginListing& listing,
                   const std::string& package, bool listed) {
  // The listing answers for names that stand directly in the directory and
  // are no links, a stat per recipe saved (up to a tenth of the run): a
  // listed name is there, and where names are exact an unlisted one is not.
  if (listing.complete && package.find('/') == std::string::npos) {
    if (listed && !listing.unresolved.contains(package)) return true;
    if (!listed && listing.exact) return false;
  }
  struct stat st;
  return ::fstatat(AT_FDCWD, util::JoinPath({pluginsDir, package + ".star"}).c_str(), &st, 0) == 0;
}

PluginLookup LookUpPlugin(const std::string& pluginsDir, PluginListing& listing,
                          const std::string& package) {
  PluginLookup found;
  found.listed = listing.names.contains(package);
  found.hasFile = HasPluginFile(pluginsDir, listing, package, found.listed);
  if (found.hasFile && !found.listed && listing.complete && !listing.exact) {
    listing.names.insert(package);
    found.listed = true;
  }
  return found;
}

}  // namespace generator
