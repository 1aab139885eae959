#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/util/error.h"

namespace util {

enum class EntryType { kDirectory, kRegular, kLink, kOther };

struct WalkEntry {
  const std::string& path;  // the root as given, below it the root joined lexically with the names
  std::string_view name;    // last element of path
  // Of the entry itself: a link to a directory is a link. The root, a link
  // followed, is a directory.
  EntryType type;
  // An open descriptor of the directory holding the entry, so that it can be
  // opened by `name` without resolving the whole path again; -1 for the
  // root. Valid only during the visit.
  int dirFd = -1;
};

using WalkVisitor = std::function<Result<void>(const WalkEntry&)>;

// Visits the directory `root` and everything below it, depth first, a
// directory before its contents, entries of a directory in ascending byte
// order of their names. A root that is a link is followed; below it links
// are visited as entries and never followed. A root that is no directory is
// the error "open ROOT: Not a directory", one that cannot be followed "open
// ROOT: cause". The first error (an entry that cannot be examined, a
// directory that cannot be listed) or the first error the visitor returns
// ends the walk and is returned; running out of memory, the walk's or the
// visitor's, is the error "Cannot allocate memory".
//
// Only the root is opened by its path: every directory below is opened
// relative to its parent's descriptor, never through a link, however deep
// the tree (deeper than PATH_MAX too). The walk holds at most kOpenLevels
// directory descriptors, those of the deepest directories; it comes back to
// a shallower one as the ".." of its child, and ends with "open PATH:
// directory moved during the walk" when that is not the directory it left.
inline constexpr size_t kOpenLevels = 8;
Result<void> WalkTree(const std::string& root, const WalkVisitor& visit);

}  // namespace util
