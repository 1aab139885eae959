#pragma once

#include <string>
#include <unordered_set>

namespace generator {

// Package names listed in the plugin directory.
using PluginSet = std::unordered_set<std::string>;

// One listing of the plugin directory.
struct PluginListing {
  // Every entry of any type whose name ends in ".star", minus that suffix:
  // ".star" itself gives the empty name.
  PluginSet names;
  // Those whose entry is a link or of a type the listing did not tell.
  PluginSet unresolved;
  // Listed to its end and searchable.
  bool complete = false;
  // On a file system that tells names apart byte for byte, so that, if
  // complete, an entry is there exactly when the listing shows it.
  bool exact = false;
};

// Lists exactly the directory `dir` (its name is not a pattern); an empty
// path is the working directory. A listing error gives an empty listing.
PluginListing ListPluginDir(const std::string& dir);

// Whether the directory open as `fd` tells names apart byte for byte: a file
// system known to (ext4, xfs, btrfs, tmpfs), on a directory that does not
// fold case. Anything else may find "Foo.star" by the name "foo.star".
bool NamesAreExact(int fd);

// Whether something exists at the package's plugin file path, links
// followed; a failed look-up counts as none. `listed`: the listing has it.
// Where names may fold, an unlisted package is looked up.
bool HasPluginFile(const std::string& pluginsDir, const PluginListing& listing,
                   const std::string& package, bool listed);

// What the plugin directory holds for one package.
struct PluginLookup {
  bool listed = false;   // in the plugin set
  bool hasFile = false;  // as HasPluginFile
};

// Looks the package up. A package the complete listing lacks that a
// look-up finds (where names may fold, "Foo.star" for foo) joins
// listing.names: it has a plugin.
PluginLookup LookUpPlugin(const std::string& pluginsDir, PluginListing& listing,
                          const std::string& package);

}  // namespace generator
