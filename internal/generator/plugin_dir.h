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
  // Listed to its end and searchable, so that an entry is there exactly when
  // the listing shows it.
  bool complete = false;
};

// Lists exactly the directory `dir` (its name is not a pattern); an empty
// path is the working directory. A listing error gives an empty listing.
PluginListing ListPluginDir(const std::string& dir);

// Whether something exists at the package's plugin file path, links
// followed; a failed look-up counts as none. `listed`: the listing has it.
bool HasPluginFile(const std::string& pluginsDir, const PluginListing& listing,
                   const std::string& package, bool listed);

}  // namespace generator
