#include "internal/generator/plugin_dir.h"

#include <dirent.h>
#include <cerrno>
#include <string_view>

#include "internal/util/path.h"

namespace generator {

PluginListing ListPluginDir(const std::string& dir) {
  constexpr std::string_view kSuffix = ".star";
  PluginListing listing;
  // Cleaned like the plugin file paths, so both name the same directory.
  DIR* d = ::opendir(util::CleanPath(dir).c_str());
  if (d == nullptr) return listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      listing.complete = errno == 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (!name.ends_with(kSuffix)) continue;
    const std::string_view package = name.substr(0, name.size() - kSuffix.size());
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) listing.unresolved.insert(package);
    listing.names.insert(package);
  }
  ::closedir(d);
  if (!listing.complete) listing = PluginListing{};
  return listing;
}

}  // namespace generator
