#pragma once

#include <string>
#include <unordered_set>

#include "internal/util/error.h"

namespace scan {

// Package names that have a plugin in the plugin directory.
using PluginSet = std::unordered_set<std::string>;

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
