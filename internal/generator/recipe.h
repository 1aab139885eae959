#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/util/error.h"

namespace generator {

// The facts read from a recipe ("vyr.sh").
struct PackageInfo {
  std::string Name;
  std::string Version;
  std::vector<std::string> Sources;
  std::string Description;
  std::string Homepage;
};

// Applies the line rules to a recipe's text. The homepage rule runs only
// when `withHomepage` is set (the full reader).
PackageInfo parseRecipe(std::string name, std::string_view text, bool withHomepage);

// A recipe as the walk meets it. `path` names it in errors and gives the
// package name; when `dirFd` is not -1 the file is opened as `name` inside
// that directory instead. `regular`: the listing said it is a regular file.
struct RecipeFile {
  const std::string& path;
  int dirFd = -1;
  const char* name = nullptr;
  bool regular = false;
};

// Full reader: fails with the read error when the file cannot be read whole.
util::Result<PackageInfo> analyzePackage(const RecipeFile& file);
util::Result<PackageInfo> analyzePackage(const std::string& path);

// Short reader: no homepage, and a failed read gives a record with only Name.
PackageInfo analyzePackageFile(const RecipeFile& file);
PackageInfo analyzePackageFile(const std::string& path);

// The package a recipe path belongs to: the last element of its directory part.
std::string packageNameOf(std::string_view recipePath);

}  // namespace generator
