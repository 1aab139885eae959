#pragma once

#include <string>

#include "internal/util/error.h"

namespace recipe {

// A recipe file as the walk met it. `path` names it in errors and gives the
// package name; when `dirFd` is not -1 the file is opened as `name` inside
// that open directory.
struct RecipeFile {
  const std::string& path;
  int dirFd = -1;
  const char* name = nullptr;
  // The listing says it is a regular file (no link): it is opened without
  // asking its type first.
  bool regular = false;
  // The checkout directory, every link resolved. A recipe that is a link is
  // read only when its target, every link resolved, lies inside it; an
  // empty one holds nothing. nullptr: a recipe read on its own, whose links
  // may lead anywhere.
  const std::string* checkout = nullptr;
};

// The whole text of a recipe. Only regular files are opened: a FIFO, a
// socket or a device could block the run, never end or act on being opened
// ("open PATH: not a regular file"); a directory gives "read PATH: Is a
// directory", a link that leads outside the checkout "open PATH: link leads
// outside the checkout". A regular file is read into `buffer`, whose room is
// used again.
util::Result<std::string> ReadRecipeText(const RecipeFile& file, std::string buffer = {});

// The system ran out of descriptors or memory: a fault of the run, not of
// the recipe that was being read.
bool OutOfResources(const util::Error& error);

}  // namespace recipe
