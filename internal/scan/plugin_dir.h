#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>

#include "internal/util/error.h"

namespace scan {

// Package names that have a plugin in the plugin directory. Each name sets a
// bit for its hash, which most names without a plugin find clear: they are
// told apart without a look into the set, whose nodes the walk has long
// pushed out of the cache (bench/README.md).
class PluginSet {
 public:
  PluginSet() = default;
  PluginSet(std::initializer_list<std::string> names);

  void insert(std::string name);
  bool contains(std::string_view name) const;
  bool empty() const { return names_.empty(); }
  bool operator==(const PluginSet& other) const { return names_ == other.names_; }

 private:
  // Hashes names as views, so that a view is looked up without a copy.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  static size_t BitOf(std::string_view name);

  std::unordered_set<std::string, Hash, std::equal_to<>> names_;
  std::array<uint64_t, 1024> filter_{};
};

// One listing of the plugin directory, read to its end: a package has a
// plugin exactly when its name is in `names`.
struct PluginListing {
  // Every entry of any type whose name ends in ".star", minus that suffix
  // (".star" itself gives the empty name), a link that leads nowhere too;
  // and the names LookUpPlugin found in another letter case.
  PluginSet names;
  // On a file system that tells names apart byte for byte, so that no name
  // the listing lacks is there. Anything else may find "Foo.star" by the
  // name "foo.star".
  bool exact = false;
};

// Lists exactly the directory `dir` (its name is not a pattern); an empty
// path is the working directory. A directory that does not exist holds no
// plugin: an empty listing. Any other failure, opening it or reading its
// entries, is "open PATH: cause" with PATH cleaned; running out of memory
// is "Cannot allocate memory".
util::Result<PluginListing> ListPluginDir(const std::string& dir);

// Whether the directory open as `fd` tells names apart byte for byte: a file
// system known to (ext4, xfs, btrfs, tmpfs), on a directory that does not
// fold case.
bool NamesAreExact(int fd);

// Whether `package` has a plugin in `pluginsDir`: the listing names it.
// Where names may fold, a package the listing lacks is looked up, and an
// entry of any type at its plugin file path ("Foo.star" for foo, a link
// that leads nowhere too) joins listing.names.
bool LookUpPlugin(const std::string& pluginsDir, PluginListing& listing,
                  const std::string& package);

}  // namespace scan
