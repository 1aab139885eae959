#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/util/error.h"

namespace generator {

struct WalkEntry {
  const std::string& path;  // the root as given, below it the root joined lexically with the names
  std::string_view name;    // last element of path
  bool isDir;               // a real directory (links are never directories here)
  // A regular file by the listing's own word (not a link to one), so a
  // reader need not ask again; false when unknown.
  bool isRegular = false;
  // An open descriptor of the directory holding the entry, for opening it by
  // `name` without resolving the whole path again; -1 when there is none
  // (the root, and entries very deep down). Valid only during the visit.
  int dirFd = -1;
};

using WalkVisitor = std::function<util::Result<void>(const WalkEntry&)>;

// Visits `root` and everything below it, depth first, a directory before its
// contents, entries of a directory in ascending byte order of their names.
// Links are visited as entries and never followed. The first error (an entry
// that cannot be examined, a directory that cannot be listed) or the first
// error the visitor returns ends the walk and is returned.
util::Result<void> WalkTree(const std::string& root, const WalkVisitor& visit);

}  // namespace generator
