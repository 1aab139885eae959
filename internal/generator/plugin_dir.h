#pragma once

#include <string>

#include "internal/util/name_set.h"

namespace generator {

// Package names, each the name of a plugin file without ".star".
using PluginSet = util::NameSet;

struct PluginListing {
  bool complete = false;  // the directory was listed to its end
  PluginSet names;        // every entry ending in ".star", of any type
  PluginSet unresolved;   // those whose entry is a link or of unknown type
};

// Lists exactly the directory `dir` (its name is not a pattern). An empty
// path is the working directory. On a listing error `complete` is false and
// the sets are empty.
PluginListing ListPluginDir(const std::string& dir);

}  // namespace generator
